// Speed of the copies: the block copy through the file objects against the item copy that
// leaves the work to the kernel, and a sparse file whose holes are skipped.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "XpFile.h"
#include "XpFileOperation.h"

namespace {

namespace fs = std::filesystem;

constexpr off_t kDenseSize = 64 << 20;
// The cast makes the shift happen in off_t rather than int.
constexpr off_t kSparseSize = off_t(1) << 30;

// Owns the temporary folder with both source files, and removes it with any copies left inside.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "XpFileCopyBench.XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
        writeFile(path_ + "/dense", kDenseSize, kDenseSize);
        writeFile(path_ + "/sparse", kSparseSize, 1 << 20);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const char* name) const { return path_ + "/" + name; }

private:
    // A file of that size with `data` bytes written at its start and the rest a hole.
    static void writeFile(const std::string& path, off_t size, off_t data) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string piece(1 << 20, 'd');
        // Writes whole pieces of 1 MiB: 64 rounds for the dense file, one for the sparse file. An
        // amount that is not a multiple would be rounded up.
        for (off_t done = 0; done < data; done += static_cast<off_t>(piece.size())) {
            if (write(fd, piece.data(), piece.size()) < 0) {
                break;
            }
        }
        // Extending the file past its written data leaves a hole: the sparse file grows from 1 MiB
        // to 1 GiB without those bytes being written. The dense file already has its full size.
        if (ftruncate(fd, size) != 0) {
            throw std::runtime_error("cannot size the file");
        }
        close(fd);
    }

    std::string path_;
};

// Built on the first call and shared by all the benchmarks, so the source files are written once;
// its destructor runs at normal program exit.
BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

void BM_BlockCopy(benchmark::State& state) {
    for (auto _ : state) {
        XpSharedPtr<XpAbstractFile> source(new XpFile(folder() / "dense"));
        if (XpFileOperation::CopyFile(source, folder() / "block-copy", nullptr) != 0) {
            state.SkipWithError("copy failed");
        }
        // Deleting the copy makes the next round create its target anew instead of overwriting it.
        // The deletion lies inside the timed loop, so its cost is part of the result.
        unlink((folder() / "block-copy").c_str());
    }
    state.SetBytesProcessed(state.iterations() * kDenseSize);
}

// Shared loop of the item copies, which differ only in the source name. The caller sets the byte
// count, since the size depends on the source.
void itemCopies(benchmark::State& state, const char* source) {
    for (auto _ : state) {
        if (XpFileOperation::copyFileWithoutUI(folder() / source, folder() / "item-copy",
                                               nullptr) != 0) {
            state.SkipWithError("copy failed");
        }
        unlink((folder() / "item-copy").c_str());
    }
}

void BM_ItemCopy(benchmark::State& state) {
    itemCopies(state, "dense");
    // Counts the same bytes per round as the block copy, so the two rates can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * kDenseSize);
}

// 1 GiB of which 1 MiB is data.
void BM_SparseItemCopy(benchmark::State& state) {
    // Sets no byte count: a rate over 1 GiB would mostly count holes, so the time per copy is the
    // figure to read.
    itemCopies(state, "sparse");
}

} // namespace

BENCHMARK(BM_BlockCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseItemCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
