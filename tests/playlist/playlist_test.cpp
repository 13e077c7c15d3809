/*
 * Exercises the play list model through its public calls and compares the resulting order,
 * remembered current entry and requests with short letter strings. AddAll turns letters into
 * paths, and Names, Letter and Current turn the list back into letters, so a test reads as a
 * before and after picture. Names also checks the links, count and index access on each call,
 * which makes it a consistency check for the whole list. Two fakes stand in for the main window
 * and the list window: one supplies the play settings and logs requests, the other counts redraws
 * and clears the dirty flag. Both have to be attached with SetHost or SetView before the step
 * under test; without a host, selection does not repeat at the end.
 */
#include "playlist/playlist.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace rdl {
namespace {

// The main window's side, recording the requests it receives.
class FakeHost : public PlayListHost {
public:
    bool AutoRepeat() const override { return autoRepeat; }
    bool RandomSelect() const override { return randomSelect; }
    int32_t TransportMode() const override { return transportMode; }
    bool HoldNext() const override { return holdNext; }
    // Drops the hold as well as logging it, so a test can check both the request and the resulting
    // state.
    void ClearHoldNext() override {
        holdNext = false;
        requests.push_back("clear-hold");
    }
    void SendCommand(int32_t id) override { requests.push_back("command " + std::to_string(id)); }
    void LoadNext() override { requests.push_back("load-next"); }

    // The tests set these fields directly; the overrides above read them at each call, so a change
    // takes effect without attaching the host again.
    bool autoRepeat = false;
    bool randomSelect = false;
    int32_t transportMode = 0;
    bool holdNext = false;
    std::vector<std::string> requests;
};

// The window's side. Like the real window it reads the list under the lock while the model
// holds it, which only works because the lock is recursive.
class FakeView : public PlayListView {
public:
    explicit FakeView(PlayList& list) : m_list(list) {}
    bool ListWindowOpen() const override { return open; }
    void RefreshListTexts() override {
        std::lock_guard<std::recursive_mutex> guard(m_list.ListLock());
        ++textRefreshes;
        // PositionOf counts from one, so a top entry at index 10 is recorded as 11.
        topPosition = m_list.PositionOf(m_list.TopEntry());
    }
    void RefreshListStatus() override {
        ++statusRefreshes;
        // Clears the flag as a finished redraw would. This is why the list is expected to be not
        // dirty after NextFileToPlay has refreshed the status.
        m_list.SetListDirty(false);
    }

    bool open = true;
    int textRefreshes = 0;
    int statusRefreshes = 0;
    int32_t topPosition = 0;

private:
    PlayList& m_list;
};

// The prefix is 6 characters and the suffix 4. Letter and Current cut names by these lengths, so
// they have to change together with this format.
std::string Mod(const std::string& letter) {
    return "/mods/" + letter + ".mod";
}

// The names in list order, after checking that the links, the count and the index access agree.
std::vector<std::string> Names(const PlayList& list) {
    std::vector<std::string> names;
    const PlayListEntry* previous = nullptr;
    // PositionOf counts from one and EntryAt from zero, hence position - 1 in the index check.
    int32_t position = 1;
    for (const PlayListEntry* entry = list.Head(); entry; entry = entry->next, ++position) {
        EXPECT_EQ(entry->prev, previous) << entry->name;
        EXPECT_EQ(list.PositionOf(entry), position) << entry->name;
        EXPECT_EQ(list.EntryAt(position - 1), entry) << entry->name;
        names.push_back(entry->name);
        previous = entry;
    }
    // After the loop previous is the last entry visited, or null for an empty list, so the tail
    // has to match in both cases.
    EXPECT_EQ(list.Tail(), previous);
    EXPECT_EQ(list.EntryCount(), static_cast<int32_t>(names.size()));
    // One past the end and one before the start both have to give null and not wrap or clamp.
    EXPECT_EQ(list.EntryAt(list.EntryCount()), nullptr);
    EXPECT_EQ(list.EntryAt(-1), nullptr);
    return names;
}

std::vector<std::string> Mods(const std::string& letters) {
    std::vector<std::string> names;
    for (const char letter : letters) names.push_back(Mod(std::string(1, letter)));
    return names;
}

// Goes through AddFile one name at a time, so a set insert point and the skipping of duplicates
// apply to each letter.
void AddAll(PlayList& list, const std::string& letters) {
    for (const std::string& name : Mods(letters)) list.AddFile(name);
}

PlayListEntry* Entry(const PlayList& list, const std::string& letter) {
    PlayListEntry* entry = list.FindEntry(Mod(letter));
    // A non-fatal check, because the ASSERT macros need a function returning void. After a failure
    // the caller goes on with a null entry.
    EXPECT_NE(entry, nullptr) << letter;
    return entry;
}

std::string Letter(const PlayListEntry* entry) {
    if (!entry) return "-";
    // Leaves what stands between "/mods/" and ".mod": "/mods/a.mod" has 11 characters, so this
    // takes 1 character from position 6.
    return entry->name.substr(6, entry->name.size() - 10);
}

// "prev current next" of the current entry, "-" for none.
std::string Current(const PlayList& list) {
    // The current entry is read as a value with its own name, prev and next, separate from the
    // entry in the list. It can therefore still describe a file that has been removed, when
    // PlayingEntry is null. An empty name means there is no current entry.
    const PlayListEntry current = list.CurrentEntry();
    const std::string name = current.name.empty() ? "-" : current.name.substr(6, current.name.size() - 10);
    return Letter(current.prev) + " " + name + " " + Letter(current.next);
}

// ---- Adding ----------------------------------------------------------------------------------

TEST(PlayListAdd, AppendsKeepsCaseAndSkipsTheSameName) {
    PlayList list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddFile("/mods/a.mod");
    list.AddFile("/mods/A.mod");  // another file on a case-sensitive system
    list.AddFile("/mods/a.mod");
    // The path is normalised before it is compared and stored: this line adds "/mods/b.mod", and
    // the double slash in the next one leads to the same name and is skipped.
    list.AddFile("/mods/./b.mod");
    list.AddFile("/mods//b.mod");  // the same file as the line above
    list.AddFile("");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/mods/a.mod", "/mods/A.mod", "/mods/b.mod"}));
    EXPECT_FALSE(list.IsEmpty());
    // The first file added to an empty list becomes the top row without a call to SetTopEntry.
    EXPECT_EQ(list.TopEntry(), list.Head());
    EXPECT_TRUE(list.ListDirty());
}

TEST(PlayListAdd, NamesAreNotCutAt255Characters) {
    PlayList list;
    // The long name has 310 characters and its twin is the first 255 of them. If names were cut at
    // 255, both would be equal and the second would be dropped as a duplicate.
    const std::string longName = "/" + std::string(300, 'd') + "/song.mod";
    const std::string cutTwin = longName.substr(0, 255);
    list.AddFile(longName);
    list.AddFile(cutTwin);
    EXPECT_EQ(Names(list), (std::vector<std::string>{longName, cutTwin}));
}

// Found by fuzzing the list file: a line of the longest length, made absolute, became a name
// that a saved list could not hold whole, so the list read back named another file.
TEST(PlayListAdd, NamesBeyondTheLongestPathAreIgnored) {
    PlayList list;
    // Exactly kMaxListLine characters with the slash, the longest name accepted. One more
    // character puts it over the limit.
    const std::string longest = "/" + std::string(kMaxListLine - 1, 'p');
    list.AddFile(longest);
    list.AddFile(longest + "q");
    list.AddFile(std::string(kMaxListLine, 'r'));  // relative: longer once made absolute
    EXPECT_EQ(Names(list), std::vector<std::string>{longest});
    // Each accepted name has to come back whole after being formatted as a list file and split
    // into lines again.
    EXPECT_EQ(SplitListLines(FormatListFile(Names(list))), Names(list));
}

TEST(PlayListAdd, InsertBeforeAnEntryOrAfterTheLast) {
    struct Case {
        std::string before;  // letter of InsertBefore, "" for none
        std::string expected;
    };
    const Case cases[] = {
        {"", "abcxy"},   // no InsertBefore: appended
        {"a", "xyabc"},  // several files keep their order in front of it
        {"b", "axybc"},
        {"c", "abcxy"},  // the last entry: appended after it, the next file after that one
    };
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abc");
        // The insert point is set once for both files. With "b", x and then y go in front of b,
        // giving a x y b c. With "c" it cannot stay on c after x is appended, or y would land in
        // front of c and give a b y c x.
        if (!c.before.empty()) list.SetInsertBefore(Entry(list, c.before));
        AddAll(list, "xy");
        EXPECT_EQ(Names(list), Mods(c.expected)) << "insert before '" << c.before << "'";
    }
}

TEST(PlayListAdd, InsertBeforeTheTopEntryTakesItsRow) {
    PlayList list;
    AddAll(list, "abc");
    list.SetTopEntry(Entry(list, "b"));
    list.SetInsertBefore(Entry(list, "b"));
    // x goes in front of b, which was the top entry, and becomes the top itself. The later insert
    // in front of a leaves the top on x, because only an insert directly in front of the top entry
    // moves it.
    AddAll(list, "x");
    EXPECT_EQ(Letter(list.TopEntry()), "x");
    list.SetInsertBefore(Entry(list, "a"));
    AddAll(list, "y");
    EXPECT_EQ(Letter(list.TopEntry()), "x");
}

TEST(PlayListAdd, KeepsTheRememberedNeighboursOfTheCurrentEntry) {
    struct Case {
        std::string current;
        std::string before;  // "" appends
        std::string expected;
    };
    const Case cases[] = {
        {"b", "b", "x b c"},  // inserted in front of the current entry
        {"b", "c", "a b x"},  // inserted in front of its successor
        {"b", "a", "a b c"},  // elsewhere: no change
        {"d", "", "c d x"},   // appended after the current last entry
        {"d", "d", "c d x"},  // InsertBefore on the last entry appends too
        {"b", "", "a b c"},
    };
    for (const Case& c : cases) {
        // Only an insert next to the current entry may change what it remembers. With b current in
        // a b c d, x in front of c makes the successor x, while x in front of a leaves "a b c" as
        // it was.
        PlayList list;
        AddAll(list, "abcd");
        list.PlayEntry(Entry(list, c.current));
        if (!c.before.empty()) list.SetInsertBefore(Entry(list, c.before));
        AddAll(list, "x");
        EXPECT_EQ(Current(list), c.expected) << "current " << c.current << ", before '" << c.before << "'";
        // The playing entry has to stay the same whichever neighbour changed.
        EXPECT_EQ(Letter(list.PlayingEntry()), c.current);
    }
}

// ---- Removing and clearing -------------------------------------------------------------------

TEST(PlayListRemove, UpdatesTheRememberedNeighbours) {
    struct Case {
        std::string removed;
        std::string current;  // "prev current next" afterwards
        std::string playing;
        std::string next;  // what the next selection chooses
    };
    const Case cases[] = {
        {"b", "a c d", "c", "d"}, {"c", "b c d", "-", "d"},  // the current entry itself: next goes on after it
        {"d", "b c e", "c", "e"}, {"a", "b c d", "c", "d"}, {"x", "b c d", "c", "d"},  // not in the list
    };
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abcde");
        // Makes c current with neighbours b and d. Removing b moves the remembered predecessor to
        // a, and removing d moves the successor to e. Removing c itself keeps "b c d" but leaves
        // no playing entry.
        list.PlayEntry(Entry(list, "c"));
        list.RemoveFile(Mod(c.removed));
        EXPECT_EQ(Current(list), c.current) << "removed " << c.removed;
        EXPECT_EQ(Letter(list.PlayingEntry()), c.playing) << "removed " << c.removed;
        // Selection goes on from the remembered successor, so after c is removed the next file is
        // d and not the head of the list.
        EXPECT_TRUE(list.SelectNext());
        EXPECT_EQ(Letter(list.PlayingEntry()), c.next) << "removed " << c.removed;
    }
}

TEST(PlayListRemove, TopAndInsertPointsMoveToTheNextOrThePrevious) {
    struct Case {
        std::string marked;  // TopEntry and InsertBefore
        std::string removed;
        std::string expected;
    };
    // A mark on the removed entry moves to the one after it, or to the one before when the last
    // entry goes. A mark on another entry stays where it is.
    const Case cases[] = {{"b", "b", "c"}, {"c", "c", "b"}, {"a", "b", "a"}, {"a", "a", "b"}};
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abc");
        list.SetTopEntry(Entry(list, c.marked));
        list.SetInsertBefore(Entry(list, c.marked));
        list.RemoveFile(Mod(c.removed));
        EXPECT_EQ(Letter(list.TopEntry()), c.expected) << c.marked << " " << c.removed;
        EXPECT_EQ(Letter(list.InsertBefore()), c.expected) << c.marked << " " << c.removed;
        // Called only for the link, count and index checks inside it; the result is not needed.
        Names(list);
    }
    PlayList single;
    AddAll(single, "a");
    single.RemoveFile(Mod("a"));
    EXPECT_EQ(single.TopEntry(), nullptr);
    EXPECT_TRUE(single.IsEmpty());
    // With no entries left, this also checks that the tail is null and the count is zero.
    EXPECT_EQ(Names(single), std::vector<std::string>{});
}

TEST(PlayListRemove, ComparesTheAbsoluteNameExactly) {
    PlayList list;
    AddAll(list, "ab");
    list.RemoveFile("/mods/A.mod");
    EXPECT_EQ(list.EntryCount(), 2);
    // The name to remove is normalised like an added one, so the "." part does not matter, while
    // the different case in the first call matches nothing.
    list.RemoveFile("/mods/./a.mod");
    EXPECT_EQ(Names(list), Mods("b"));
}

TEST(PlayListClear, EmptiesTheListButKeepsTheCurrentName) {
    PlayList list;
    AddAll(list, "abc");
    list.SetInsertBefore(Entry(list, "b"));
    list.PlayEntry(Entry(list, "b"));
    list.ClearList();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.TopEntry(), nullptr);
    EXPECT_EQ(list.InsertBefore(), nullptr);
    EXPECT_EQ(list.PlayingEntry(), nullptr);
    EXPECT_EQ(list.ListFileName(), "");
    EXPECT_EQ(Current(list), "- b -");
    // PlayEntry had asked for its own entry to be handed out next. Clearing the list does not
    // cancel that request.
    EXPECT_FALSE(list.AdvanceOnNext());

    // Re-adding the current file shows it as playing again, with its present neighbours.
    AddAll(list, "xby");
    EXPECT_EQ(Letter(list.PlayingEntry()), "b");
    // The neighbours are filled in as files arrive: b is added behind x and at first has no
    // successor, then adding y after it supplies one.
    EXPECT_EQ(Current(list), "x b y");
    EXPECT_EQ(Names(list), Mods("xby"));
}

TEST(PlayListAdd, ARemovedCurrentFileAddedAgainTakesItsNewNeighbours) {
    // Its old neighbours would send the walks back over it: random would choose it again.
    for (uint32_t seed = 0; seed < 50; ++seed) {
        PlayList list;
        AddAll(list, "abcde");
        list.SeedRandom(seed);
        list.PlayEntry(Entry(list, "c"));
        list.RemoveFile(Mod("c"));
        AddAll(list, "c");  // appended after e
        ASSERT_EQ(Letter(list.PlayingEntry()), "c");
        // The order is now a b d e c. The remembered neighbours have to be those of the new place,
        // e and nothing, and not the former b and d.
        EXPECT_EQ(Current(list), "e c -");
        ASSERT_TRUE(list.SelectRandom());
        EXPECT_NE(Letter(list.PlayingEntry()), "c") << "seed " << seed;
    }
}

// ---- Moving ----------------------------------------------------------------------------------

TEST(PlayListMove, PromoteAndDemoteReorder) {
    struct Case {
        bool promote;
        std::string moved;
        std::string expected;
    };
    const Case cases[] = {
        {true, "a", "abcd"},                                               // already first
        {true, "b", "bacd"},  {true, "d", "abdc"},  {false, "d", "abcd"},  // already last
        {false, "a", "bacd"}, {false, "c", "abdc"},
    };
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abcd");
        // Fetched before the move, so the calls below act on an entry already in the list and not
        // on a name.
        PlayListEntry* entry = Entry(list, c.moved);
        if (c.promote) {
            list.PromoteEntry(entry);
        } else {
            list.DemoteEntry(entry);
        }
        EXPECT_EQ(Names(list), Mods(c.expected)) << (c.promote ? "promote " : "demote ") << c.moved;
    }
    // Null is accepted by both moves and changes nothing, even on an empty list.
    PlayList list;
    list.PromoteEntry(nullptr);
    list.DemoteEntry(nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(PlayListMove, TopEntryFollowsAPromotionButNotADemotion) {
    PlayList list;
    AddAll(list, "abcd");
    list.SetTopEntry(Entry(list, "b"));
    // Turns a b c d into a c b d. The promoted entry passes the top entry and becomes the top, so
    // it can be seen on the first row.
    list.PromoteEntry(Entry(list, "c"));  // moves in front of the top entry: takes its row
    EXPECT_EQ(Letter(list.TopEntry()), "c");
    EXPECT_EQ(Names(list), Mods("acbd"));
    // The order returns to a b c d but the top stays on c, so the first visible row is now the
    // third entry.
    list.DemoteEntry(Entry(list, "c"));  // the window keeps showing it on the first row
    EXPECT_EQ(Letter(list.TopEntry()), "c");
    EXPECT_EQ(Names(list), Mods("abcd"));
}

TEST(PlayListMove, RememberedNeighboursFollowTheCurrentEntry) {
    struct Case {
        bool promote;
        std::string moved;
        std::string expected;  // current is c in "abcde"
    };
    const Case cases[] = {
        {true, "c", "a c b"}, {false, "c", "d c e"}, {true, "d", "d c e"}, {false, "b", "a c b"},
        {true, "b", "a c d"}, {false, "d", "b c e"}, {true, "e", "b c e"}, {false, "a", "a c d"},
    };
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abcde");
        // Both the current entry and its neighbours can be the ones that move. Promoting c gives a
        // c b d e, so it remembers a and b. Demoting a gives b a c d e, so its predecessor changes
        // from b to a although c itself did not move.
        list.PlayEntry(Entry(list, "c"));
        PlayListEntry* entry = Entry(list, c.moved);
        if (c.promote) {
            list.PromoteEntry(entry);
        } else {
            list.DemoteEntry(entry);
        }
        const std::string what = (c.promote ? "promote " : "demote ") + c.moved;
        const PlayListEntry* playing = list.PlayingEntry();
        ASSERT_NE(playing, nullptr) << what;
        // Compares the remembered neighbours with the real links first and with the written
        // expectation second, so a failure shows whether the copy or the order is wrong.
        EXPECT_EQ(Current(list), Letter(playing->prev) + " c " + Letter(playing->next)) << what;
        EXPECT_EQ(Current(list), c.expected) << what;
    }
}

TEST(PlayListMove, ARemovedCurrentEntryKeepsItsNextFile) {
    PlayList list;
    AddAll(list, "abcd");
    list.PlayEntry(Entry(list, "b"));
    list.RemoveFile(Mod("b"));  // gap between a and c
    // The list is a c d and the removed b remembers c as its next file. Moving c behind d takes
    // the gap along, so b now lies between d and c, and c remains the next file to play.
    list.DemoteEntry(Entry(list, "c"));
    EXPECT_EQ(Names(list), Mods("adc"));
    EXPECT_EQ(Current(list), "d b c");
    list.PromoteEntry(Entry(list, "c"));
    EXPECT_EQ(Current(list), "a b c");
    EXPECT_TRUE(list.SelectNext());
    EXPECT_EQ(Letter(list.PlayingEntry()), "c");
}

// ---- Selections ------------------------------------------------------------------------------

TEST(PlayListSelect, NextWalksToTheEndThenStopsOrRepeats) {
    for (const bool repeat : {false, true}) {
        PlayList list;
        FakeHost host;
        host.autoRepeat = repeat;
        list.SetHost(&host);
        AddAll(list, "abc");
        std::string walked;
        // The limit of five ends the repeating case, which wraps and gives "abcab". Without repeat
        // the fourth call returns false after "abc".
        for (int i = 0; i < 5 && list.SelectNext(); ++i) walked += Letter(list.PlayingEntry());
        EXPECT_EQ(walked, repeat ? "abcab" : "abc");
        if (!repeat) {
            // Reaching the end forgets the current entry altogether, which is why the next call
            // starts at the head again.
            EXPECT_EQ(Current(list), "- - -");
            EXPECT_EQ(list.PlayingEntry(), nullptr);
            EXPECT_TRUE(list.SelectNext());  // starts again at the head
            EXPECT_EQ(Letter(list.PlayingEntry()), "a");
        }
    }
}

TEST(PlayListSelect, NextOnAnEmptyListClearsTheCurrentEntry) {
    PlayList list;
    AddAll(list, "a");
    EXPECT_TRUE(list.SelectNext());
    // The removed file is still remembered as current. The failed selection below has to clear it
    // and not leave a stale name behind.
    list.RemoveFile(Mod("a"));
    EXPECT_FALSE(list.SelectNext());
    EXPECT_EQ(Current(list), "- - -");
}

TEST(PlayListSelect, PreviousDoesNotWrap) {
    PlayList list;
    AddAll(list, "abc");
    // Going back with no current entry fails and does not start from the tail.
    EXPECT_FALSE(list.SelectPrevious());  // no current entry
    list.PlayEntry(Entry(list, "c"));
    EXPECT_TRUE(list.SelectPrevious());
    EXPECT_EQ(Current(list), "a b c");
    EXPECT_TRUE(list.SelectPrevious());
    // The current entry is a, which has nothing before it. The call fails and clears the current
    // entry, just as running off the end does.
    EXPECT_FALSE(list.SelectPrevious());
    EXPECT_EQ(Current(list), "- - -");
    EXPECT_EQ(list.PlayingEntry(), nullptr);
}

TEST(PlayListSelect, RunningOffEitherEndRedrawsTheHeader) {
    // The header and the green row must stop showing an entry that is no longer current.
    struct Case {
        const char* what;
        bool forward;
        std::string start;
    };
    const Case cases[] = {{"next after the last", true, "c"}, {"previous before the first", false, "a"}};
    for (const Case& c : cases) {
        PlayList list;
        AddAll(list, "abc");
        list.PlayEntry(Entry(list, c.start));
        // Adding and playing have already set the flag, so without this reset the last check could
        // not show that the failed selection set it.
        list.SetListDirty(false);
        EXPECT_FALSE(c.forward ? list.SelectNext() : list.SelectPrevious()) << c.what;
        EXPECT_EQ(list.PlayingEntry(), nullptr) << c.what;
        EXPECT_TRUE(list.ListDirty()) << c.what;
    }
}

TEST(PlayListSelect, RandomNeverRepeatsTheCurrentEntryAndReachesAllOthers) {
    PlayList list;
    AddAll(list, "abcde");
    list.SeedRandom(1234);
    // Gives the first draw an entry to avoid; later draws have to avoid the one chosen before
    // them.
    list.PlayEntry(Entry(list, "c"));
    std::map<std::string, int> chosen;
    for (int i = 0; i < 400; ++i) {
        const std::string before = Letter(list.PlayingEntry());
        ASSERT_TRUE(list.SelectRandom());
        const std::string after = Letter(list.PlayingEntry());
        ASSERT_NE(after, before);
        ++chosen[after];
        const PlayListEntry* playing = list.PlayingEntry();
        // Random selection has to refresh the remembered neighbours too, or a later next or
        // previous step would start from the wrong place.
        EXPECT_EQ(Current(list), Letter(playing->prev) + " " + after + " " + Letter(playing->next));
    }
    // c counts as well: it is barred only while it is current, so it can be drawn again once
    // another entry has been chosen.
    EXPECT_EQ(chosen.size(), 5u);
}

TEST(PlayListSelect, RandomWithoutCurrentEntryNeverChoosesTheLast) {
    std::set<std::string> chosen;
    // Each seed gets a new list, because only the first draw is made without a current entry. Of a
    // b c d, the draws together have to reach a, b and c, and none may give d.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        PlayList list;
        AddAll(list, "abcd");
        list.SeedRandom(seed);
        ASSERT_TRUE(list.SelectRandom());
        chosen.insert(Letter(list.PlayingEntry()));
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"a", "b", "c"}));
}

TEST(PlayListSelect, RandomWithTwoEntriesAlternatesAndWithOneDoesNothing) {
    PlayList list;
    AddAll(list, "a");
    // There is no other entry to choose, so the call fails and leaves the current entry as it was,
    // here none.
    EXPECT_FALSE(list.SelectRandom());
    EXPECT_EQ(Current(list), "- - -");
    AddAll(list, "b");
    std::string walked;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(list.SelectRandom());
        walked += Letter(list.PlayingEntry());
    }
    // With two entries the one that is not current is the only choice, so the letters alternate.
    // Which comes first is left open.
    EXPECT_TRUE(walked == "ababab" || walked == "bababa") << walked;
}

TEST(PlayListSelect, TheSameSeedGivesTheSameSequence) {
    std::string runs[2];
    for (std::string& run : runs) {
        PlayList list;
        AddAll(list, "abcdefgh");
        // Both runs build their own list and set the same seed, so no earlier draw can affect the
        // comparison.
        list.SeedRandom(99);
        for (int i = 0; i < 20; ++i) {
            list.SelectRandom();
            run += Letter(list.PlayingEntry());
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(PlayListSelect, SelectionScrollsTheWindowUnlessThePopupIsOpen) {
    PlayList list;
    FakeView view(list);
    list.SetView(&view);
    // Numbers from 100 to 129 give thirty different names. That is more than the ten rows the
    // window shows, so scrolling can happen.
    for (int i = 0; i < 30; ++i) list.AddFile("/mods/" + std::to_string(100 + i) + ".mod");
    list.PlayEntry(list.EntryAt(9));  // the tenth row: visible
    EXPECT_TRUE(list.SelectPrevious());
    EXPECT_EQ(list.TopEntry(), list.Head());
    list.PlayEntry(list.EntryAt(9));
    // Goes from index 9 to index 10, just below the visible rows 0 to 9. The new entry becomes the
    // top row, which the view records as position 11.
    EXPECT_TRUE(list.SelectNext());  // the eleventh: scrolls to it
    EXPECT_EQ(list.TopEntry(), list.EntryAt(10));
    EXPECT_EQ(view.topPosition, 11);

    list.SetPopupActive(true);
    list.PlayEntry(list.EntryAt(25));
    // Selects index 26, outside the visible rows 10 to 19, but the open popup keeps the top where
    // it is.
    EXPECT_TRUE(list.SelectNext());
    EXPECT_EQ(list.TopEntry(), list.EntryAt(10));

    list.SetPopupActive(false);
    view.open = false;  // a closed window shows every entry
    EXPECT_TRUE(list.IsEntryVisible(list.EntryAt(29)));
    // Moves on to index 27. Each entry counts as visible while the window is closed, so nothing
    // scrolls.
    EXPECT_TRUE(list.SelectNext());
    EXPECT_EQ(list.TopEntry(), list.EntryAt(10));
    view.open = true;
    EXPECT_TRUE(list.IsEntryVisible(nullptr));
    // With index 10 on top, the ten rows end at index 19. Indexes 20 and 9 lie just outside at
    // either end.
    EXPECT_TRUE(list.IsEntryVisible(list.EntryAt(19)));
    EXPECT_FALSE(list.IsEntryVisible(list.EntryAt(20)));
    EXPECT_FALSE(list.IsEntryVisible(list.EntryAt(9)));
}

// ---- The next file to play -------------------------------------------------------------------

TEST(PlayListNextFile, AdvancesAndMarksTheStatus) {
    PlayList list;
    FakeHost host;
    FakeView view(list);
    list.SetHost(&host);
    list.SetView(&view);
    // Asking an empty list returns an empty name but still refreshes the status, which is why four
    // refreshes are expected for two files.
    EXPECT_EQ(list.NextFileToPlay(), "");
    AddAll(list, "ab");
    EXPECT_EQ(list.NextFileToPlay(), Mod("a"));
    EXPECT_EQ(list.NextFileToPlay(), Mod("b"));
    EXPECT_FALSE(list.ListDirty());  // the status refresh has redrawn and cleared it
    EXPECT_EQ(list.NextFileToPlay(), "");
    EXPECT_EQ(list.PlayingEntry(), nullptr);
    EXPECT_EQ(view.statusRefreshes, 4);
}

TEST(PlayListNextFile, AOneEntryListIsNotPlayedTwice) {
    for (const bool random : {false, true}) {
        PlayList list;
        FakeHost host;
        host.autoRepeat = true;
        host.randomSelect = random;
        list.SetHost(&host);
        AddAll(list, "a");
        EXPECT_EQ(list.NextFileToPlay(), Mod("a"));
        // Repeat would lead back to the same file, so an empty name is returned. Unlike running
        // off the end of a longer list, this leaves a as the playing entry.
        EXPECT_EQ(list.NextFileToPlay(), "") << "random " << random;
        EXPECT_EQ(Letter(list.PlayingEntry()), "a");
    }
}

TEST(PlayListNextFile, RepeatsAtTheEndWithAutoRepeat) {
    PlayList list;
    FakeHost host;
    host.autoRepeat = true;
    list.SetHost(&host);
    AddAll(list, "ab");
    std::string played;
    // Turns each returned path back into a letter through the list. After b the walk wraps to a,
    // so five calls give "ababa".
    for (int i = 0; i < 5; ++i) played += Letter(list.FindEntry(list.NextFileToPlay()));
    EXPECT_EQ(played, "ababa");
}

TEST(PlayListNextFile, RandomSelectNeverPlaysTheSameFileTwiceInARow) {
    PlayList list;
    FakeHost host;
    host.randomSelect = true;
    list.SetHost(&host);
    list.SeedRandom(7);
    AddAll(list, "abcd");
    std::string last;
    for (int i = 0; i < 100; ++i) {
        const std::string name = list.NextFileToPlay();
        // Checked before the comparison, so the first name passes against the empty starting value
        // only because it is a real name.
        ASSERT_FALSE(name.empty());
        ASSERT_NE(name, last);
        last = name;
    }
}

TEST(PlayListNextFile, APlayRequestHandsOutItsEntryOnce) {
    PlayList list;
    AddAll(list, "abc");
    // A play request turns AdvanceOnNext off, so the next call returns c itself and turns it on
    // again. The call after that moves on, and as c is the last entry it returns an empty name.
    list.PlayEntry(Entry(list, "c"));
    EXPECT_FALSE(list.AdvanceOnNext());
    EXPECT_EQ(list.NextFileToPlay(), Mod("c"));
    EXPECT_TRUE(list.AdvanceOnNext());
    EXPECT_EQ(list.NextFileToPlay(), "");

    list.PlayEntry(Entry(list, "a"));
    // A second request before the first is used does not add up: a is handed out once, then b
    // follows.
    list.PlayCurrent();
    EXPECT_EQ(list.NextFileToPlay(), Mod("a"));
    EXPECT_EQ(list.NextFileToPlay(), Mod("b"));
}

// ---- Play requests ---------------------------------------------------------------------------

TEST(PlayListPlayRequest, AsksTheMainWindowAccordingToItsState) {
    struct Case {
        bool holdNext;
        int32_t transportMode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, 3, {"clear-hold"}},
        {false, 3, {"command 2005"}},
        {false, 1, {"command 2004"}},
        {false, 0, {"load-next"}},
        {false, 2, {}},
    };
    for (const Case& c : cases) {
        for (const bool playCurrent : {false, true}) {
            PlayList list;
            FakeHost host;
            host.holdNext = c.holdNext;
            host.transportMode = c.transportMode;
            list.SetHost(&host);
            AddAll(list, "ab");
            if (playCurrent) {
                // PlayCurrent needs a current entry, which PlayEntry supplies for itself in the
                // other branch.
                list.SelectNext();
                list.PlayCurrent();
            } else {
                list.PlayEntry(Entry(list, "b"));
            }
            // Comparing the whole log also catches extra or repeated requests.
            EXPECT_EQ(host.requests, c.expected)
                << "hold " << c.holdNext << ", mode " << c.transportMode << ", current " << playCurrent;
            EXPECT_FALSE(host.holdNext);
            // Holds in mode 2 as well: the entry waits for the next call to NextFileToPlay
            // although the window was asked for nothing.
            EXPECT_FALSE(list.AdvanceOnNext());
            EXPECT_TRUE(list.ListDirty());
        }
    }
}

TEST(PlayListPlayRequest, NothingToPlayAsksNothing) {
    PlayList list;
    FakeHost host;
    list.SetHost(&host);
    AddAll(list, "a");
    list.PlayEntry(nullptr);
    list.PlayCurrent();  // no current entry
    EXPECT_TRUE(host.requests.empty());
    // A new list starts with this set, and a request with nothing to play must not turn it off, or
    // the next step forward would be lost.
    EXPECT_TRUE(list.AdvanceOnNext());
}

// ---- Index access ----------------------------------------------------------------------------

TEST(PlayListIndex, StaysTrueThroughMixedEdits) {
    PlayList list;
    // A fixed seed, with plain remainders in place of library distributions, gives the same
    // numbers on each platform, so a failing step can be repeated.
    std::mt19937 random(5);
    std::vector<std::string> model;  // the expected order
    for (int step = 0; step < 2000; ++step) {
        const int op = static_cast<int>(random() % 5);
        // Only 60 different names are used, so many adds meet a name already in the list and test
        // the skipping of duplicates.
        const std::string name = "/mods/" + std::to_string(random() % 60) + ".mod";
        if (op == 0 && !model.empty()) {
            list.RemoveFile(model[random() % model.size()]);
        } else if (op == 1 && model.size() > 1) {
            list.PromoteEntry(list.EntryAt(static_cast<int32_t>(random() % model.size())));
        } else if (op == 2 && model.size() > 1) {
            list.DemoteEntry(list.EntryAt(static_cast<int32_t>(random() % model.size())));
        } else if (op == 3 && !model.empty()) {
            list.SetInsertBefore(list.EntryAt(static_cast<int32_t>(random() % model.size())));
            list.AddFile(name);
            // Without this reset, later plain adds would go in front of this entry and the append
            // case would hardly be tested.
            list.SetInsertBefore(nullptr);
        } else {
            // Reached by the fifth operation, and by the others when the list is too short for
            // them, so an emptied list fills up again.
            list.AddFile(name);
        }
        // Rebuild the expectation by walking the links, and compare with the index access.
        model = Names(list);
        const int32_t count = list.EntryCount();
        if (count > 0) {
            const int32_t place = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
            const PlayListEntry* entry = list.EntryAt(place);
            ASSERT_EQ(entry->name, model[static_cast<std::size_t>(place)]);
            // Steps may be negative and are counted from the given entry. With 5 entries and place
            // 2, going 2 on from the head reaches the entry, 2 back reaches the head, and 3 on
            // passes the tail and gives null.
            EXPECT_EQ(list.EntryAfter(list.Head(), place), entry);
            EXPECT_EQ(list.EntryAfter(entry, -place), list.Head());
            EXPECT_EQ(list.EntryAfter(entry, count - place), nullptr);
        }
        // The EXPECT checks, including those inside Names, do not stop the loop. Leaving at the
        // first bad step avoids a flood of later failures from the same cause.
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace rdl
