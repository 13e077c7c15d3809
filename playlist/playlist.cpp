#include "playlist/playlist.h"

#include <chrono>
#include <utility>

#include "engine/packed.h"
#include "engine/subsong_name.h"

namespace rdl {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The playing states of the main window's TransportMode.
constexpr int32_t kTransportNoSong = 0;
constexpr int32_t kTransportStopped = 1;
constexpr int32_t kTransportPlaying = 3;

uint32_t ClockSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

PlayList::PlayList() : m_random(ClockSeed()), m_listFileWriter(WriteAll) {}

PlayList::~PlayList() = default;

void PlayList::SetHost(PlayListHost* host) {
    Guard guard(m_listLock);
    m_host = host;
}

void PlayList::SetView(PlayListView* view) {
    Guard guard(m_listLock);
    m_view = view;
}

void PlayList::SeedRandom(uint32_t seed) {
    Guard guard(m_listLock);
    m_random.seed(seed);
}

void PlayList::SetListFileWriter(ListFileWriter writer) {
    Guard guard(m_listLock);
    m_listFileWriter = writer ? std::move(writer) : ListFileWriter(WriteAll);
}

// ---- Queries ---------------------------------------------------------------------------------

int32_t PlayList::EntryCount() const {
    Guard guard(m_listLock);
    return m_count;
}

bool PlayList::IsEmpty() const {
    Guard guard(m_listLock);
    return m_count == 0;
}

PlayListEntry* PlayList::Head() const {
    Guard guard(m_listLock);
    return m_head;
}

PlayListEntry* PlayList::Tail() const {
    Guard guard(m_listLock);
    return m_tail;
}

void PlayList::EnsureOrder() const {
    if (m_orderValid) return;
    m_order.clear();
    m_order.reserve(static_cast<std::size_t>(m_count));
    int32_t index = 0;
    for (PlayListEntry* entry = m_head; entry; entry = entry->next) {
        entry->index = index++;
        m_order.push_back(entry);
    }
    m_orderValid = true;
}

PlayListEntry* PlayList::EntryAt(int32_t index) const {
    Guard guard(m_listLock);
    if (index < 0 || index >= m_count) return nullptr;
    EnsureOrder();
    return m_order[static_cast<std::size_t>(index)];
}

int32_t PlayList::PositionOf(const PlayListEntry* entry) const {
    Guard guard(m_listLock);
    if (!entry) return 0;
    EnsureOrder();
    return entry->index + 1;
}

PlayListEntry* PlayList::EntryAfter(const PlayListEntry* from, int32_t steps) const {
    Guard guard(m_listLock);
    if (!from) return nullptr;
    const int64_t place = int64_t{PositionOf(from) - 1} + steps;
    if (place < 0 || place >= m_count) return nullptr;
    return EntryAt(static_cast<int32_t>(place));
}

PlayListEntry* PlayList::FindEntry(std::string_view name) const {
    Guard guard(m_listLock);
    const std::string absolute = MakeAbsoluteName(name);
    const auto found = m_entries.find(absolute);
    return found == m_entries.end() ? nullptr : found->second.get();
}

PlayListEntry PlayList::CurrentEntry() const {
    Guard guard(m_listLock);
    return m_currentEntry;
}

std::string PlayList::CurrentFileName() const {
    Guard guard(m_listLock);
    return m_currentEntry.name;
}

PlayListEntry* PlayList::PlayingEntry() const {
    Guard guard(m_listLock);
    return m_playingEntry;
}

PlayListEntry* PlayList::TopEntry() const {
    Guard guard(m_listLock);
    return m_topEntry;
}

void PlayList::SetTopEntry(PlayListEntry* entry) {
    Guard guard(m_listLock);
    m_topEntry = entry;
}

PlayListEntry* PlayList::InsertBefore() const {
    Guard guard(m_listLock);
    return m_insertBefore;
}

void PlayList::SetInsertBefore(PlayListEntry* entry) {
    Guard guard(m_listLock);
    m_insertBefore = entry;
}

bool PlayList::AdvanceOnNext() const {
    Guard guard(m_listLock);
    return m_advanceOnNext;
}

std::string PlayList::ListFileName() const {
    Guard guard(m_listLock);
    return m_listFileName;
}

std::string PlayList::ListFileError() const {
    Guard guard(m_listLock);
    return m_listFileError;
}

bool PlayList::ListDirty() const {
    Guard guard(m_listLock);
    return m_listDirty;
}

void PlayList::SetListDirty(bool dirty) {
    Guard guard(m_listLock);
    m_listDirty = dirty;
}

bool PlayList::PopupActive() const {
    Guard guard(m_listLock);
    return m_popupActive;
}

void PlayList::SetPopupActive(bool active) {
    Guard guard(m_listLock);
    m_popupActive = active;
}

bool PlayList::IsEntryVisible(const PlayListEntry* entry) const {
    Guard guard(m_listLock);
    if (!m_view || !m_view->ListWindowOpen() || !entry) return true;
    if (!m_topEntry) return false;
    const int32_t offset = PositionOf(entry) - PositionOf(m_topEntry);
    return offset >= 0 && offset < kVisibleRows;
}

// ---- Window calls ----------------------------------------------------------------------------

void PlayList::RefreshTexts() {
    if (m_deferredRefreshes > 0) {
        m_refreshPending = true;
    } else if (m_view) {
        m_view->RefreshListTexts();
    }
}

void PlayList::RefreshStatus() {
    if (m_view) m_view->RefreshListStatus();
}

// ---- Edits -----------------------------------------------------------------------------------

void PlayList::AddFile(std::string_view name) {
    Guard guard(m_listLock);
    std::string absolute = MakeAbsoluteName(name);
    // A name longer than the system's longest path opens no file, and a saved list could not
    // hold it whole.
    if (absolute.empty() || absolute.size() > kMaxListLine || m_entries.count(absolute) != 0) return;

    auto owned = std::make_unique<PlayListEntry>();
    PlayListEntry* entry = owned.get();
    entry->name = std::move(absolute);
    m_entries.emplace(std::string_view(entry->name), std::move(owned));
    const std::string& current = m_currentEntry.name;

    if (!m_insertBefore || m_insertBefore == m_tail) {
        // Files added in a row after the last entry keep their order: the insertion point moves
        // on to the new last entry instead of falling in front of the previous file's place.
        if (m_insertBefore) m_insertBefore = entry;
        entry->prev = m_tail;
        if (m_tail && m_tail->name == current) m_currentEntry.next = entry;
        if (m_tail) {
            m_tail->next = entry;
        } else {
            m_head = entry;
        }
        m_tail = entry;
        if (m_orderValid) {
            entry->index = m_count;
            m_order.push_back(entry);
        }
    } else {
        PlayListEntry* before = m_insertBefore;
        if (before->name == current) m_currentEntry.prev = entry;
        if (m_currentEntry.next == before) m_currentEntry.next = entry;
        entry->prev = before->prev;
        entry->next = before;
        if (before->prev) {
            before->prev->next = entry;
        } else {
            m_head = entry;
        }
        before->prev = entry;
        if (m_topEntry == before) m_topEntry = entry;
        InvalidateOrder();
    }
    if (!m_topEntry) m_topEntry = m_head;

    if (!current.empty() && entry->name == current) {
        // The current file is back in the list: it plays again, and its neighbours are the ones
        // it now has (those remembered from its old place may stand anywhere by now).
        m_playingEntry = entry;
        m_currentEntry.prev = entry->prev;
        m_currentEntry.next = entry->next;
    }
    ++m_count;
    RefreshTexts();
    m_listDirty = true;
}

void PlayList::RemoveFile(std::string_view name) {
    std::unique_ptr<PlayListEntry> owned;
    {
        Guard guard(m_listLock);
        const auto found = m_entries.find(MakeAbsoluteName(name));
        if (found == m_entries.end()) return;
        PlayListEntry* entry = found->second.get();

        if (m_currentEntry.next == entry) m_currentEntry.next = entry->next;
        if (m_currentEntry.prev == entry) m_currentEntry.prev = entry->prev;
        // The current copy keeps its name, so the next selection goes on from where it stood.
        if (m_playingEntry == entry) m_playingEntry = nullptr;

        PlayListEntry* replacement = entry->next ? entry->next : entry->prev;
        if (m_topEntry == entry) m_topEntry = replacement;
        if (m_insertBefore == entry) m_insertBefore = replacement;

        if (entry->prev) {
            entry->prev->next = entry->next;
        } else {
            m_head = entry->next;
        }
        if (entry->next) {
            entry->next->prev = entry->prev;
        } else {
            m_tail = entry->prev;
        }
        if (m_orderValid && !entry->next) {
            m_order.pop_back();
        } else {
            InvalidateOrder();
        }

        owned = std::move(found->second);
        m_entries.erase(found);
        --m_count;
        RefreshTexts();
        m_listDirty = true;
    }
}

void PlayList::ClearList() {
    EntryMap former;
    {
        Guard guard(m_listLock);
        m_listFileName.clear();
        m_currentEntry.prev = nullptr;
        m_currentEntry.next = nullptr;
        m_head = m_tail = m_insertBefore = m_topEntry = m_playingEntry = nullptr;
        m_count = 0;
        former.swap(m_entries);
        m_order.clear();
        m_orderValid = true;
    }
    former.clear();
    Guard guard(m_listLock);
    RefreshTexts();
    m_listDirty = true;
}

// After a move, the remembered neighbours must be the entries that stand next to the current
// entry now. A current entry that has left the list stays just before its remembered
// successor (at the end when it has none), so the next file to play does not change.
void PlayList::MatchRememberedNeighbours(const PlayListEntry* moved, const PlayListEntry* other) {
    if (m_playingEntry) {
        m_currentEntry.prev = m_playingEntry->prev;
        m_currentEntry.next = m_playingEntry->next;
        return;
    }
    if (m_currentEntry.name.empty()) return;
    const PlayListEntry* rememberedPrev = m_currentEntry.prev;
    const PlayListEntry* rememberedNext = m_currentEntry.next;
    const bool involved = (rememberedPrev && (rememberedPrev == moved || rememberedPrev == other)) ||
                          (rememberedNext && (rememberedNext == moved || rememberedNext == other));
    if (!involved) return;
    m_currentEntry.prev = m_currentEntry.next ? m_currentEntry.next->prev : m_tail;
}

// Exchanges `first` with the entry after it; `TopEntry` and the remembered neighbours are the
// callers' to adjust.
void PlayList::SwapWithNext(PlayListEntry* first) {
    PlayListEntry* second = first->next;
    if (m_head == first) m_head = second;
    if (m_tail == second) m_tail = first;
    first->next = second->next;
    if (second->next) second->next->prev = first;
    second->prev = first->prev;
    if (first->prev) first->prev->next = second;
    second->next = first;
    first->prev = second;
    if (m_orderValid) {
        std::swap(first->index, second->index);
        m_order[static_cast<std::size_t>(first->index)] = first;
        m_order[static_cast<std::size_t>(second->index)] = second;
    }
}

void PlayList::PromoteEntry(PlayListEntry* entry) {
    Guard guard(m_listLock);
    if (!entry || !entry->prev) return;
    PlayListEntry* before = entry->prev;
    SwapWithNext(before);
    if (m_topEntry == before) m_topEntry = entry;  // the moved entry stays on screen
    MatchRememberedNeighbours(entry, before);
    RefreshTexts();
    m_listDirty = true;
    RefreshStatus();
}

void PlayList::DemoteEntry(PlayListEntry* entry) {
    Guard guard(m_listLock);
    if (!entry || !entry->next) return;
    PlayListEntry* after = entry->next;
    SwapWithNext(entry);  // TopEntry stays: a demoted top entry keeps the first row
    MatchRememberedNeighbours(entry, after);
    RefreshTexts();
    m_listDirty = true;
    RefreshStatus();
}

// ---- Selections ------------------------------------------------------------------------------

void PlayList::MakeCurrent(PlayListEntry* entry) {
    m_playingEntry = entry;
    m_currentEntry.name = entry->name;
    m_currentEntry.prev = entry->prev;
    m_currentEntry.next = entry->next;
}

void PlayList::ClearCurrent() {
    // The header changes from "Playing # ..." back to the count, so it must be redrawn.
    if (m_playingEntry || !m_currentEntry.name.empty()) m_listDirty = true;
    m_currentEntry = PlayListEntry{};
    m_playingEntry = nullptr;
}

void PlayList::FollowSelection(PlayListEntry* entry) {
    if (!m_popupActive && !IsEntryVisible(entry)) {
        m_topEntry = entry;
        RefreshTexts();
    }
    m_listDirty = true;
}

bool PlayList::SelectNext() {
    Guard guard(m_listLock);
    PlayListEntry* chosen = nullptr;
    if (m_count == 0) {
        ClearCurrent();
    } else if (m_currentEntry.name.empty()) {
        chosen = m_head;
    } else if (!m_currentEntry.next) {
        if (m_host && m_host->AutoRepeat()) {
            chosen = m_head;
        } else {
            ClearCurrent();
        }
    } else {
        chosen = m_currentEntry.next;
    }
    if (!chosen) return false;
    MakeCurrent(chosen);
    FollowSelection(chosen);
    return true;
}

bool PlayList::SelectPrevious() {
    Guard guard(m_listLock);
    if (m_count == 0 || !m_currentEntry.prev) {
        ClearCurrent();
        return false;
    }
    PlayListEntry* chosen = m_currentEntry.prev;
    MakeCurrent(chosen);
    FollowSelection(chosen);
    return true;
}

bool PlayList::SelectRandom() {
    Guard guard(m_listLock);
    if (m_count < 2) return false;
    // Starting at the successor and taking at most count - 2 steps never comes back round to
    // the current entry.
    std::uniform_int_distribution<int32_t> draw(0, m_count - 2);
    const int32_t steps = draw(m_random);
    PlayListEntry* start = m_currentEntry.next ? m_currentEntry.next : m_head;
    EnsureOrder();
    const int32_t place = (start->index + steps) % m_count;
    PlayListEntry* chosen = m_order[static_cast<std::size_t>(place)];
    MakeCurrent(chosen);
    FollowSelection(chosen);
    return true;
}

std::string PlayList::NextFileToPlay() {
    Guard guard(m_listLock);
    bool chosen = false;
    if (m_advanceOnNext) {
        if (m_host && m_host->RandomSelect() && m_count > 1) {
            chosen = SelectRandom();
        } else if (m_count == 1 && m_head->name == m_currentEntry.name) {
            chosen = false;  // a one-entry list is not played again, whatever AutoRepeat says
        } else {
            chosen = SelectNext();
        }
    } else {
        chosen = true;
        m_advanceOnNext = true;
    }
    std::string name = chosen ? CurrentFileName() : std::string();
    RefreshStatus();
    return name;
}

// ---- Play requests ---------------------------------------------------------------------------

void PlayList::SendPlayRequest() {
    if (!m_host) return;
    if (m_host->HoldNext()) {
        m_host->ClearHoldNext();  // the next notification loads the current entry
        return;
    }
    switch (m_host->TransportMode()) {
        case kTransportPlaying:
            m_host->SendCommand(kCommandStop);  // once stopped, the main window loads the next file
            break;
        case kTransportStopped:
            m_host->SendCommand(kCommandPlay);
            break;
        case kTransportNoSong:
            m_host->LoadNext();
            break;
        default:
            break;  // paused: the entry is loaded when the song ends or is stopped
    }
}

void PlayList::PlayEntry(PlayListEntry* entry) {
    Guard guard(m_listLock);
    if (!entry) return;
    MakeCurrent(entry);
    m_advanceOnNext = false;
    m_listDirty = true;
    SendPlayRequest();
}

void PlayList::PlayCurrent() {
    Guard guard(m_listLock);
    if (m_currentEntry.name.empty()) return;
    m_advanceOnNext = false;
    m_listDirty = true;
    SendPlayRequest();
}

// ---- List files ------------------------------------------------------------------------------

bool PlayList::LoadListFile(std::string_view name) {
    Guard guard(m_listLock);
    const std::string path = MakeAbsoluteName(name);
    m_listFileError.clear();
    if (path.empty()) return false;
    bool cleared = false;
    // One refresh at the end instead of one per line keeps long lists quick to load.
    ++m_deferredRefreshes;
    // The list is cleared only once the file has opened, so a file that cannot be read leaves
    // the old list in place.
    const auto addLine = [this, &path, &cleared](const std::string& line) {
        if (!cleared) {
            ClearList();
            m_listFileName = path;
            cleared = true;
        }
        // A relative name is looked for from the current directory, in the list's one form. A
        // module inside an archive is named "archive.zip/inner.mod".
        const std::string file = MakeAbsoluteName(line);
        // One song of a module is named "game.mod#2".
        const SubsongName song = SplitSubsongName(file);
        const bool songOfFile = song.number > 0 && (IsExistingRegularFile(song.path) || IsArchiveEntryName(song.path));
        if (IsExistingRegularFile(file) || IsArchiveEntryName(file) || songOfFile) AddFile(file);
    };
    const ListReadResult read = ReadListFile(path, addLine);
    const bool opened = read.opened;
    m_listFileError = read.reason;
    if (opened && !cleared) {
        ClearList();
        m_listFileName = path;
    }
    --m_deferredRefreshes;
    if (m_refreshPending) {
        m_refreshPending = false;
        RefreshTexts();
    }
    return opened;
}

bool PlayList::SaveListFile(std::string_view name) {
    Guard guard(m_listLock);
    const std::string path = MakeAbsoluteName(name.empty() ? std::string_view(m_listFileName) : name);
    if (path.empty()) return false;
    std::string text;
    for (const PlayListEntry* entry = m_head; entry; entry = entry->next) {
        text += entry->name;
        text += "\r\n";
    }
    m_listFileError.clear();
    if (!ReplaceFileContents(path, text, m_listFileWriter, &m_listFileError)) return false;
    m_listFileName = path;
    RefreshTexts();  // the window's title names the list file
    return true;
}

}  // namespace rdl
