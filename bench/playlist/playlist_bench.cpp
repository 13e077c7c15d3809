// Throughput of the play list with long lists: adding files, loading and saving list files, and
// the row and position lookups the play list window makes on every refresh.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "playlist/list_file.h"
#include "playlist/playlist.h"

namespace {

// Fills play lists with generated module names and times adding, inserting, loading, saving,
// looking up and random selection. The names are unique by song number, are spread over 97 folders
// and need no files on disk. Where files are added or loaded inside the loop, a RowReadingView is
// attached, so the list's changes also pay for the lookups a refresh makes. ListFixture supplies
// real files in a temporary directory and removes them when it goes out of scope.
std::vector<std::string> ModuleNames(int count, const std::string& dir = "/music/modules") {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(dir + "/collection " + std::to_string(i % 97) + "/song" + std::to_string(i) + ".mod");
    return names;
}

// A window that, like the real one, looks up its top row's position and ten rows on each refresh.
class RowReadingView : public rdl::PlayListView {
public:
    explicit RowReadingView(rdl::PlayList& list) : m_list(list) {}
    bool ListWindowOpen() const override { return true; }
    void RefreshListTexts() override {
        // The lock is held for the whole refresh, so that the top entry stays valid through the
        // lookups that start from it. It is recursive, so a refresh may also come from a call on
        // this thread that already holds it.
        std::lock_guard<std::recursive_mutex> guard(m_list.ListLock());
        const rdl::PlayListEntry* top = m_list.TopEntry();
        benchmark::DoNotOptimize(m_list.PositionOf(top));
        for (int row = 0; row < rdl::PlayList::kVisibleRows; ++row)
            benchmark::DoNotOptimize(m_list.EntryAfter(top, row));
    }
    void RefreshListStatus() override { benchmark::DoNotOptimize(m_list.PositionOf(m_list.PlayingEntry())); }

private:
    rdl::PlayList& m_list;
};

void BM_AddFiles(benchmark::State& state) {
    const auto names = ModuleNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration starts from an empty list; making and destroying the list and its view is
        // part of the measured time.
        rdl::PlayList list;
        RowReadingView view(list);
        list.SetView(&view);
        for (const std::string& name : names) list.AddFile(name);
        benchmark::DoNotOptimize(list.EntryCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every file inserted in front of the first entry: each insert shifts every place.
void BM_InsertFilesAtTheHead(benchmark::State& state) {
    const auto names = ModuleNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rdl::PlayList list;
        RowReadingView view(list);
        list.SetView(&view);
        list.AddFile("/music/first.mod");
        list.AddFile("/music/last.mod");
        // Set once the first two files are in, so there is a head to insert before and only the
        // generated names go in this way.
        list.SetInsertBefore(list.Head());
        for (const std::string& name : names) list.AddFile(name);
        benchmark::DoNotOptimize(list.EntryCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertFilesAtTheHead)->Arg(10000)->Unit(benchmark::kMillisecond);

// A directory of module files and a list file naming them all, made once.
struct ListFixture {
    std::string dir;
    std::string listFile;
    std::vector<std::string> names;

    explicit ListFixture(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rdl-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the six X characters in place, so the pattern has to
        // be a writable string and dir can take it only after the call.
        if (!::mkdtemp(pattern.data())) return;
        dir = pattern;
        for (int i = 0; i < count; ++i) {
            names.push_back(dir + "/song" + std::to_string(i) + ".mod");
            // The temporary stream closes at the end of the statement, so each small file is
            // complete before any list is loaded.
            std::ofstream(names.back()) << "M.K.";
        }
        listFile = dir + "/all.lst";
        std::ofstream(listFile, std::ios::binary) << rdl::FormatListFile(names);
    }
    ~ListFixture() {
        // With an error_code, a failed removal is reported there instead of thrown; an exception
        // leaving a destructor would end the program.
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
};

void BM_LoadListFile(benchmark::State& state) {
    const ListFixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rdl::PlayList list;
        RowReadingView view(list);
        list.SetView(&view);
        // Comparing the count as well catches a list that loads only in part: with the argument
        // 10000, anything but 10000 entries is an error.
        if (!list.LoadListFile(fixture.listFile) || list.EntryCount() != state.range(0)) {
            state.SkipWithError("the list file did not load");
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadListFile)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveListFile(benchmark::State& state) {
    // A count of zero makes no module files; only the directory is wanted here, and the saved list
    // is removed together with it.
    const ListFixture fixture(0);
    rdl::PlayList list;
    for (const std::string& name : ModuleNames(static_cast<int>(state.range(0)))) list.AddFile(name);
    const std::string path = fixture.dir + "/saved.lst";
    for (auto _ : state) {
        if (!list.SaveListFile(path)) {
            state.SkipWithError("the list file was not saved");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveListFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// A scroll-bar track to any place, after a removal has shifted every place behind it.
void BM_RowLookupAfterRemoval(benchmark::State& state) {
    rdl::PlayList list;
    const auto names = ModuleNames(static_cast<int>(state.range(0)));
    for (const std::string& name : names) list.AddFile(name);
    // The fixed seed gives the same sequence of places in every run.
    std::mt19937 random(1);
    std::size_t next = 0;
    for (auto _ : state) {
        // The removed name is added again at once, so the list keeps names.size() entries and
        // every place drawn below is a valid index.
        list.RemoveFile(names[next]);
        list.AddFile(names[next]);
        next = (next + 1) % names.size();
        const auto place = static_cast<int32_t>(random() % names.size());
        // EntryAt turns the place into an entry and PositionOf turns the entry back into a place,
        // so both directions of lookup are timed after the shift.
        benchmark::DoNotOptimize(list.PositionOf(list.EntryAt(place)));
    }
}
BENCHMARK(BM_RowLookupAfterRemoval)->Arg(10000);

void BM_SelectRandom(benchmark::State& state) {
    rdl::PlayList list;
    for (const std::string& name : ModuleNames(static_cast<int>(state.range(0)))) list.AddFile(name);
    list.SeedRandom(3);
    for (auto _ : state) benchmark::DoNotOptimize(list.SelectRandom());
}
BENCHMARK(BM_SelectRandom)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
