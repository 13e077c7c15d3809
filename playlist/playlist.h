#pragma once
// The play list: the ordered list of module files the player works through, the current
// entry kept by value, the rules that pick the next file (next, previous, random, repeat), the
// play requests it sends to the main window, and the list file (.LST) it loads and saves.
// Free of Qt: the main window and the play list window reach it through the two small
// interfaces below, and the model works without either of them.
//
// Every operation runs on the user-interface thread and holds ListLock for its whole duration;
// the lock is recursive because operations call each other and the window reads the list under
// it while the model calls the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "playlist/list_file.h"
#include "ui/command_ids.h"  // plain constants: the model stays free of Qt

namespace rdl {

// One file of the list. Entries are allocated one by one and never move while they are in the
// list, so links to them stay valid until the entry is removed or the list is cleared.
struct PlayListEntry {
    PlayListEntry* next = nullptr;  // following entry in play order
    PlayListEntry* prev = nullptr;  // preceding entry
    std::string name;               // absolute path, letter case kept

private:
    friend class PlayList;
    int32_t index = 0;  // 0-based place in the list; valid while the list's order cache is
};

// The main window's side (implemented by the shell): its option flags, its transport state and
// the play requests. The model calls it on the user-interface thread while holding ListLock,
// so an implementation may call back into the list (Play and LoadNext ask for NextFileToPlay).
class PlayListHost {
public:
    virtual ~PlayListHost() = default;
    virtual bool AutoRepeat() const = 0;
    virtual bool RandomSelect() const = 0;
    virtual int32_t TransportMode() const = 0;  // 0 no song, 1 stopped, 2 paused, 3 playing
    virtual bool HoldNext() const = 0;
    virtual void ClearHoldNext() = 0;
    // WM_COMMAND to the main client, carried out before it returns (Play, Stop).
    virtual void SendCommand(int32_t id) = 0;
    // UM_LOADNEXT to the main client: load the next file now (no song is loaded).
    virtual void LoadNext() = 0;
};

// The play list window's side (implemented by the window module). A closed window does
// nothing on either refresh. Called while ListLock is held, like the host.
class PlayListView {
public:
    virtual ~PlayListView() = default;
    virtual bool ListWindowOpen() const = 0;
    // Title, scroll bar and the texts of the ten rows from TopEntry on.
    virtual void RefreshListTexts() = 0;
    // Header text and row colours; acts only while ListDirty is set, and clears it.
    virtual void RefreshListStatus() = 0;
};

class PlayList {
public:
    static constexpr int32_t kVisibleRows = 10;  // entry rows of the play list window
    // Commands sent to the main window by the play requests.
    static constexpr int32_t kCommandPlay = cmd::Play;
    static constexpr int32_t kCommandStop = cmd::Stop;

    PlayList();  // seeds the pseudo-random generator from the clock
    ~PlayList();
    PlayList(const PlayList&) = delete;
    PlayList& operator=(const PlayList&) = delete;

    // Either may be null (or reset to null): the model then skips the calls.
    void SetHost(PlayListHost* host);
    PlayListHost* Host() const { return m_host; }
    void SetView(PlayListView* view);
    // Makes the random selection repeatable (tests).
    void SeedRandom(uint32_t seed);
    // Replaces the function that writes a saved list's bytes (tests simulate failing disks).
    void SetListFileWriter(ListFileWriter writer);

    std::recursive_mutex& ListLock() const { return m_listLock; }

    // Queries.
    int32_t EntryCount() const;
    bool IsEmpty() const;
    PlayListEntry* Head() const;
    PlayListEntry* Tail() const;
    // The entry at a 0-based place, none outside 0 .. count - 1.
    PlayListEntry* EntryAt(int32_t index) const;
    // The 1-based place of an entry of the list; 0 for none.
    int32_t PositionOf(const PlayListEntry* entry) const;
    // The entry `steps` places after `from` (before it when negative); none past either end.
    PlayListEntry* EntryAfter(const PlayListEntry* from, int32_t steps) const;
    // The entry with exactly this name (made absolute first), or none.
    PlayListEntry* FindEntry(std::string_view name) const;

    // The current entry by value: its name and its remembered predecessor (prev) and successor
    // (next). An empty name means that there is no current entry.
    PlayListEntry CurrentEntry() const;
    std::string CurrentFileName() const;
    PlayListEntry* PlayingEntry() const;  // the list's entry that is current; none when not listed
    PlayListEntry* TopEntry() const;      // the window's first row and the keyboard's target
    void SetTopEntry(PlayListEntry* entry);
    PlayListEntry* InsertBefore() const;  // where AddFile puts new entries; none appends
    void SetInsertBefore(PlayListEntry* entry);
    bool AdvanceOnNext() const;
    std::string ListFileName() const;
    bool ListDirty() const;
    void SetListDirty(bool dirty);
    bool PopupActive() const;
    void SetPopupActive(bool active);

    // Edits. Names are given the list's one form (MakeAbsoluteName); case is kept and two names
    // are the same file only when they are equal. An empty name, or one longer than the longest
    // path (kMaxListLine), is ignored.
    void AddFile(std::string_view name);
    void RemoveFile(std::string_view name);
    void ClearList();
    void PromoteEntry(PlayListEntry* entry);
    void DemoteEntry(PlayListEntry* entry);

    // Selections: true when a new current entry was chosen.
    bool SelectNext();
    bool SelectPrevious();
    bool SelectRandom();
    // The file the player should load next; empty when there is none.
    std::string NextFileToPlay();

    // Play requests: make the entry current (PlayEntry) or keep the current one (PlayCurrent),
    // then ask the main window to load it next.
    void PlayEntry(PlayListEntry* entry);
    void PlayCurrent();

    // True when the window is closed, the entry is none, or it is one of the ten rows shown.
    bool IsEntryVisible(const PlayListEntry* entry) const;

    // Loads a list file in place of the list. False when the file cannot be opened; the list and
    // ListFileName are then unchanged.
    bool LoadListFile(std::string_view name);
    // Saves the list (to ListFileName when the name is empty). The old file is replaced only by
    // a complete new one: on any failure it is kept, ListFileName is unchanged and the result
    // is false.
    bool SaveListFile(std::string_view name);
    // What the last LoadListFile or SaveListFile could not do, for the user: why a save failed,
    // why a list file did not open, or that the rest of a huge one was skipped. Empty after a
    // complete load or save.
    std::string ListFileError() const;

private:
    using EntryMap = std::unordered_map<std::string_view, std::unique_ptr<PlayListEntry>>;

    void RefreshTexts();
    void RefreshStatus();
    void MakeCurrent(PlayListEntry* entry);
    void ClearCurrent();
    void FollowSelection(PlayListEntry* entry);
    void SendPlayRequest();
    void MatchRememberedNeighbours(const PlayListEntry* moved, const PlayListEntry* other);
    void SwapWithNext(PlayListEntry* first);
    void InvalidateOrder() { m_orderValid = false; }
    void EnsureOrder() const;

    mutable std::recursive_mutex m_listLock;
    PlayListHost* m_host = nullptr;
    PlayListView* m_view = nullptr;

    EntryMap m_entries;  // owns every entry, keyed by its name
    PlayListEntry* m_head = nullptr;
    PlayListEntry* m_tail = nullptr;
    int32_t m_count = 0;

    PlayListEntry m_currentEntry;  // copy: name, remembered prev and next
    PlayListEntry* m_playingEntry = nullptr;
    PlayListEntry* m_topEntry = nullptr;
    PlayListEntry* m_insertBefore = nullptr;
    bool m_advanceOnNext = true;
    std::string m_listFileName;
    std::string m_listFileError;
    bool m_listDirty = true;
    bool m_popupActive = false;

    // The list in order, rebuilt lazily after an edit that shifts places, so that the window's
    // row and scroll-bar lookups stay constant-time in long lists.
    mutable std::vector<PlayListEntry*> m_order;
    mutable bool m_orderValid = true;

    int32_t m_deferredRefreshes = 0;  // while above 0, text refreshes wait (a list file loads)
    bool m_refreshPending = false;

    std::mt19937 m_random;
    ListFileWriter m_listFileWriter;
};

}  // namespace rdl
