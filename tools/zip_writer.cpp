#include "tools/zip_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "codec/encrypt.h"
#include "tools/progress.h"
#include "tools/random_source.h"
#include "format/entry_name.h"
#include "format/zip_rules.h"

namespace {

// --- Collecting the inputs ------------------------------------------------

struct Walker {
    std::vector<ZipInput>* inputs;
    std::vector<std::string>* warnings;
    std::string* error;
    std::vector<std::pair<dev_t, ino_t>> openDirs;  // the folders being walked, for link loops

    bool Add(const std::string& hostPath, const std::string& name, const struct stat& st) {
        ZipInput in;
        in.hostPath = hostPath;
        in.directory = S_ISDIR(st.st_mode);
        in.name = in.directory ? name + "/" : name;
        in.size = in.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        in.mode = st.st_mode;
        in.mtime = st.st_mtime;
        if (in.size > 0xFFFFFFFFu) {
            *error = Quoted(in.name) + ": larger than 4 GiB (ZIP64 is not supported)";
            return false;
        }
        std::string rule = NameRuleBroken(in.name);
        if (!rule.empty()) {
            *error = Quoted(in.name) + ": " + rule;
            return false;
        }
        // A ZIP names files in UTF-8 or in code page 437: other bytes would
        // come out as another name.
        if (!IsUtf8Text(reinterpret_cast<const std::uint8_t*>(in.name.data()), in.name.size())) {
            *error = Quoted(in.name) + ": name is not UTF-8 (it would come out under another name)";
            return false;
        }
        if (inputs->size() >= kMaxEntries) {
            *error = Quoted(in.name) + ": more than 65,535 entries";
            return false;
        }
        inputs->push_back(std::move(in));
        return true;
    }

    // Adds the contents of a folder, names starting with `prefix`.
    bool Contents(const std::string& hostDir, const std::string& prefix, const struct stat& dirStat) {
        for (const auto& d : openDirs) {
            if (d.first == dirStat.st_dev && d.second == dirStat.st_ino) {
                *error = Quoted(prefix) + ": a symbolic link leads back into its own folder";
                return false;
            }
        }
        DIR* dir = opendir(hostDir.c_str());
        if (!dir) {
            *error = ErrnoText("cannot read the folder '" + hostDir + "'");
            return false;
        }
        std::vector<std::string> names;
        while (struct dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        openDirs.emplace_back(dirStat.st_dev, dirStat.st_ino);
        for (const std::string& n : names) {
            if (!One(hostDir + "/" + n, prefix + n)) return false;
        }
        openDirs.pop_back();
        return true;
    }

    bool One(const std::string& hostPath, const std::string& name) {
        struct stat st;
        if (stat(hostPath.c_str(), &st) != 0) {
            struct stat link;
            if (lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                warnings->push_back("skipping '" + hostPath + "': a symbolic link to nothing");
                return true;
            }
            *error = ErrnoText("cannot read '" + hostPath + "'");
            return false;
        }
        if (S_ISDIR(st.st_mode)) return Add(hostPath, name, st) && Contents(hostPath, name + "/", st);
        if (S_ISREG(st.st_mode)) return Add(hostPath, name, st);
        warnings->push_back("skipping '" + hostPath + "': not a regular file or folder");
        return true;
    }
};

std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "." || p == ".." || p.ends_with("/.") || p.ends_with("/..")) {
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            p = real;
            free(real);
        }
    }
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// --- Compressing ----------------------------------------------------------

constexpr std::uint32_t kPieceSize = 1u << 20;  // large files are split into pieces
constexpr std::uint32_t kDictionary = 32768;
constexpr std::uint64_t kWindowBytes = 64u << 20;  // input compressed ahead of the writer

struct Piece {
    std::size_t input = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    bool last = false;
    // Filled by a worker.
    std::vector<std::uint8_t> data;
    std::uint32_t crc = 0;
    bool stored = false;  // the data is the raw bytes
    std::string error;
    bool done = false;
};

class Compressor {
public:
    Compressor(const std::vector<ZipInput>& inputs, int level, unsigned threads) : inputs_(inputs), level_(level) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const ZipInput& in = inputs[i];
            if (in.directory || in.size == 0) continue;
            firstPiece_.resize(i + 1, pieces_.size());
            firstPiece_[i] = pieces_.size();
            for (std::uint64_t off = 0; off < in.size; off += kPieceSize) {
                Piece p;
                p.input = i;
                p.offset = off;
                p.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, in.size - off));
                p.last = off + p.length == in.size;
                pieces_.push_back(std::move(p));
                startByte_.push_back(startByte_.back() + pieces_.back().length);
            }
        }
        if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
    }

    ~Compressor() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& w : workers_) w.join();
    }

    // Index of the first piece of input i (which has data).
    std::size_t FirstPiece(std::size_t i) const { return firstPiece_[i]; }

    // Waits for piece k; the caller owns its data until Release.
    Piece& Wait(std::size_t k) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return pieces_[k].done; });
        return pieces_[k];
    }

    // The writer is done with piece k: workers may move on.
    void Release(std::size_t k) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<std::uint8_t>().swap(pieces_[k].data);
            released_ = k + 1;
        }
        wake_.notify_all();
    }

private:
    void Work() {
        z_stream zs{};
        bool ready = level_ > 0 && deflateInit2(&zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        std::vector<std::uint8_t> raw;
        for (;;) {
            std::size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Work ahead of the writer by a bounded amount of input.
                wake_.wait(lock, [&] {
                    return stop_ || (next_ < pieces_.size() &&
                                     (next_ == released_ || startByte_[next_] - startByte_[released_] < kWindowBytes));
                });
                if (stop_ || next_ >= pieces_.size()) break;
                k = next_++;
            }
            Piece& p = pieces_[k];
            Compress(p, &zs, ready, &raw);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                p.done = true;
            }
            done_.notify_all();
        }
        if (ready) deflateEnd(&zs);
    }

    void Compress(Piece& p, z_stream* zs, bool ready, std::vector<std::uint8_t>* raw) {
        const ZipInput& in = inputs_[p.input];
        std::uint32_t dict = static_cast<std::uint32_t>(std::min<std::uint64_t>(p.offset, kDictionary));
        raw->resize(dict + p.length);
        int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            p.error = ErrnoText(Quoted(in.name) + ": cannot open");
            return;
        }
        bool ok = ReadAt(fd, p.offset - dict, raw->data(), raw->size());
        close(fd);
        if (!ok) {
            p.error = Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)";
            return;
        }
        const std::uint8_t* bytes = raw->data() + dict;
        p.crc = static_cast<std::uint32_t>(crc32(0, bytes, p.length));
        bool whole = p.offset == 0 && p.last;
        if (level_ > 0) {
            if (!ready || deflateReset(zs) != Z_OK || (dict && deflateSetDictionary(zs, raw->data(), dict) != Z_OK)) {
                p.error = Quoted(in.name) + ": zlib could not start";
                return;
            }
            p.data.resize(deflateBound(zs, p.length) + 64);
            zs->next_in = const_cast<Bytef*>(bytes);
            zs->avail_in = p.length;
            zs->next_out = p.data.data();
            zs->avail_out = static_cast<uInt>(p.data.size());
            int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
            for (;;) {
                int rc = deflate(zs, flush);
                bool finished = p.last ? rc == Z_STREAM_END : (zs->avail_in == 0 && zs->avail_out > 0);
                if (finished) break;
                if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    p.error = Quoted(in.name) + ": zlib failed";
                    return;
                }
                std::size_t used = p.data.size() - zs->avail_out;
                p.data.resize(p.data.size() * 2);
                zs->next_out = p.data.data() + used;
                zs->avail_out = static_cast<uInt>(p.data.size() - used);
            }
            p.data.resize(p.data.size() - zs->avail_out);
            // A file in one piece is stored when Deflate does not shrink it.
            if (!(whole && p.data.size() >= p.length)) return;
        }
        p.data.assign(bytes, bytes + p.length);
        p.stored = true;
    }

    const std::vector<ZipInput>& inputs_;
    int level_;
    std::vector<Piece> pieces_;
    std::vector<std::size_t> firstPiece_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::uint64_t> startByte_{0};  // input bytes before each piece
    std::size_t next_ = 0, released_ = 0;
    bool stop_ = false;
};

// --- Writing --------------------------------------------------------------

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool FileCrc(const ZipInput& in, std::uint32_t* crc, std::string* error) {
    int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText(Quoted(in.name) + ": cannot open");
        return false;
    }
    std::vector<std::uint8_t> buf(kPieceSize);
    uLong c = crc32(0, nullptr, 0);
    bool ok = true;
    for (std::uint64_t off = 0; off < in.size && ok; off += kPieceSize) {
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, in.size - off));
        ok = ReadAt(fd, off, buf.data(), n);
        if (ok) c = crc32(c, buf.data(), n);
    }
    close(fd);
    if (!ok) *error = Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)";
    *crc = static_cast<std::uint32_t>(c);
    return ok;
}

struct Writer {
    OutFile* out;
    const std::vector<ZipInput>& inputs;
    const ZipSettings& settings;
    ZipSummary* summary;
    std::string* error;
    std::uint64_t base;
    std::vector<CentralFileHeader> central;
    ProgressBar* bar;

    bool Fail(const std::string& text) {
        *error = text;
        return false;
    }

    bool Io() { return Fail(out->Error()); }

    std::uint64_t Here() const { return out->Position() - base; }

    // The encryption header for an entry with this CRC; keys ready for its data.
    bool MakeHeader(std::uint32_t crc, std::uint8_t plain[12], CryptKeyState* keys, std::uint8_t header[12]) {
        if (!FillRandom(plain, 11)) return Fail("the system gave no random bytes");
        plain[11] = static_cast<std::uint8_t>(crc >> 24);
        std::memcpy(header, plain, 12);
        const std::string& pw = settings.password;
        CryptMakeHeader(keys, static_cast<std::uint16_t>(pw.size()), reinterpret_cast<const std::uint8_t*>(pw.data()),
                        header);
        if (!summary->haveCheck) {
            summary->haveCheck = true;
            std::memcpy(summary->check.header, header, 12);
            summary->check.checkByte = plain[11];
        }
        return true;
    }

    // Stores a file raw from disk, after its encryption header when `keys`.
    bool StoreFromDisk(const ZipInput& in, CryptKeyState* keys, std::uint32_t* crc) {
        int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(ErrnoText(Quoted(in.name) + ": cannot open"));
        std::vector<std::uint8_t> buf(kPieceSize);
        uLong c = crc32(0, nullptr, 0);
        bool ok = true;
        for (std::uint64_t off = 0; off < in.size && ok; off += kPieceSize) {
            std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, in.size - off));
            ok = ReadAt(fd, off, buf.data(), n);
            if (!ok) break;
            c = crc32(c, buf.data(), n);
            if (keys) CryptEncrypt(keys, n, buf.data());
            ok = out->Write(buf.data(), n);
            if (!ok) {
                close(fd);
                return Io();
            }
        }
        close(fd);
        if (!ok) return Fail(Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)");
        *crc = static_cast<std::uint32_t>(c);
        return true;
    }

    bool Entry(std::size_t i, Compressor& comp) {
        const ZipInput& in = inputs[i];
        if (Here() > 0xFFFFFFFFu) return Fail(Quoted(in.name) + ": the archive passes 4 GiB (ZIP64 is not supported)");
        CentralFileHeader h{};
        h.signature = CENTRAL_SIGNATURE;
        h.versionMadeBy = (3 << 8) | 20;                  // Unix, format 2.0
        h.flags = IsAscii(in.name) ? 0 : FLAG_UTF8_NAME;  // CollectInputs let only UTF-8 through
        DosDateTime(in.mtime, &h.dosDate, &h.dosTime);
        h.nameLength = static_cast<std::uint16_t>(in.name.size());
        std::uint8_t dosAttributes = (in.directory ? 0x10 : 0) | ((in.mode & S_IWUSR) ? 0 : 0x01);
        h.externalAttributes = ((in.mode & 0xFFFFu) << 16) | dosAttributes;
        h.localHeaderOffset = static_cast<std::uint32_t>(Here());
        bool encrypt = !settings.password.empty() && !in.directory;
        if (encrypt) h.flags |= 0x0001;

        std::uint64_t localPos = out->Position();
        std::uint8_t local[LOCAL_HEADER_SIZE] = {};
        if (!out->Write(local, sizeof local) || !out->Write(in.name.data(), in.name.size())) return Io();
        std::uint64_t dataStart = out->Position();

        std::uint32_t crc = 0;
        std::uint8_t plain[12], header[12];
        CryptKeyState keys{};
        bool deflated = false;
        if (in.size > 0) {
            std::size_t first = comp.FirstPiece(i);
            std::size_t count = static_cast<std::size_t>((in.size + kPieceSize - 1) / kPieceSize);
            std::uint32_t expected = 0;
            if (encrypt) {
                // The header's check byte is the CRC's high byte: known before the data.
                if (count == 1) {
                    Piece& p = comp.Wait(first);
                    if (!p.error.empty()) return Fail(p.error);
                    expected = p.crc;
                } else if (!FileCrc(in, &expected, error)) {
                    return false;
                }
                if (!MakeHeader(expected, plain, &keys, header)) return false;
                if (!out->Write(header, 12)) return Io();
            }
            uLong c = crc32(0, nullptr, 0);
            for (std::size_t k = first; k < first + count; ++k) {
                Piece& p = comp.Wait(k);
                if (!p.error.empty()) return Fail(p.error);
                c = crc32_combine(c, p.crc, p.length);
                deflated = !p.stored;
                if (encrypt) CryptEncrypt(&keys, static_cast<std::uint32_t>(p.data.size()), p.data.data());
                if (!out->Write(p.data.data(), p.data.size())) return Io();
                bar->Advance(p.length);
                comp.Release(k);
            }
            crc = static_cast<std::uint32_t>(c);
            if (encrypt && crc != expected) return Fail(Quoted(in.name) + ": it changed while being zipped");
            std::uint64_t packed = out->Position() - dataStart - (encrypt ? 12 : 0);
            if (deflated && packed >= in.size) {
                // Deflate did not shrink this large file: store it instead.
                if (!out->Rewind(dataStart)) return Io();
                if (encrypt) {
                    std::memcpy(header, plain, 12);
                    const std::string& pw = settings.password;
                    CryptMakeHeader(&keys, static_cast<std::uint16_t>(pw.size()),
                                    reinterpret_cast<const std::uint8_t*>(pw.data()), header);
                    if (!out->Write(header, 12)) return Io();
                }
                std::uint32_t again = 0;
                if (!StoreFromDisk(in, encrypt ? &keys : nullptr, &again)) return false;
                if (again != crc) return Fail(Quoted(in.name) + ": it changed while being zipped");
                deflated = false;
            }
        } else if (encrypt) {
            if (!MakeHeader(0, plain, &keys, header)) return false;
            if (!out->Write(header, 12)) return Io();
        }
        std::uint64_t compressed = out->Position() - dataStart;
        if (compressed > 0xFFFFFFFFu || Here() > 0xFFFFFFFFu)
            return Fail(Quoted(in.name) + ": the archive passes 4 GiB (ZIP64 is not supported)");
        h.method = deflated ? 8 : 0;
        h.versionNeeded = (deflated || encrypt || in.directory) ? 20 : 10;
        h.crc32 = crc;
        h.compressedSize = static_cast<std::uint32_t>(compressed);
        h.uncompressedSize = static_cast<std::uint32_t>(in.size);
        if (encrypt) summary->encryptedEntries++;
        summary->compressedTotal += compressed;

        LocalFileHeader l{};
        l.signature = LOCAL_SIGNATURE;
        l.versionNeeded = h.versionNeeded;
        l.flags = h.flags;
        l.method = h.method;
        l.dosTime = h.dosTime;
        l.dosDate = h.dosDate;
        l.crc32 = h.crc32;
        l.compressedSize = h.compressedSize;
        l.uncompressedSize = h.uncompressedSize;
        l.nameLength = h.nameLength;
        WriteLocalHeader(l, local);
        if (!out->WriteAt(localPos, local, sizeof local)) return Io();
        central.push_back(h);
        return true;
    }

    bool Finish() {
        std::uint64_t centralStart = Here();
        std::uint8_t bytes[CENTRAL_HEADER_SIZE];
        for (std::size_t i = 0; i < central.size(); ++i) {
            WriteCentralHeader(central[i], bytes);
            if (!out->Write(bytes, sizeof bytes) || !out->Write(inputs[i].name.data(), inputs[i].name.size()))
                return Io();
        }
        std::uint64_t endPos = Here();
        std::uint64_t zipEnd = endPos + END_RECORD_SIZE + settings.comment.size();
        if (zipEnd > 0xFFFFFFFFu) return Fail("the archive passes 4 GiB (ZIP64 is not supported)");
        EndOfCentralDirRecord e{};
        e.signature = 0x06054B50u;
        e.diskEntries = e.totalEntries = static_cast<std::uint16_t>(central.size());
        e.centralSize = static_cast<std::uint32_t>(endPos - centralStart);
        e.centralOffset = static_cast<std::uint32_t>(centralStart);
        e.commentLength = static_cast<std::uint16_t>(settings.comment.size());
        std::uint8_t end[END_RECORD_SIZE];
        WriteEndRecord(e, end);
        if (!out->Write(end, sizeof end) || !out->Write(settings.comment.data(), settings.comment.size())) return Io();
        summary->endRecordOffset = static_cast<std::uint32_t>(endPos);
        summary->zipLength = static_cast<std::uint32_t>(zipEnd);
        return true;
    }
};

}  // namespace

bool CollectInputs(const std::vector<std::string>& sources, std::vector<ZipInput>* inputs,
                   std::vector<std::string>* warnings, std::string* error) {
    Walker w{inputs, warnings, error, {}};
    if (sources.size() == 1) {
        struct stat st;
        if (stat(sources[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return w.Contents(sources[0], "", st);
    }
    std::set<std::string> seen;
    for (const std::string& source : sources) {
        std::string name = LastName(source);
        if (name.empty()) return *error = Quoted(source) + ": has no name to keep in the archive", false;
        if (!seen.insert(name).second) return *error = Quoted(name) + ": two sources have this name", false;
        if (!w.One(source, name)) return false;
    }
    return true;
}

void DosDateTime(std::int64_t mtime, std::uint16_t* date, std::uint16_t* time) {
    std::time_t t = static_cast<std::time_t>(mtime);
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (1 << 5) | 1;  // 1980-01-01
        *time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        *date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

bool WriteZip(OutFile* out, const std::vector<ZipInput>& inputs, const ZipSettings& settings, ZipSummary* summary,
              std::string* error) {
    *summary = ZipSummary{};
    std::uint64_t total = 0;
    for (const ZipInput& in : inputs) total += in.size;
    ProgressBar bar("mksfx: zipping", total, settings.progress);
    Compressor comp(inputs, settings.level, settings.threads);
    Writer w{out, inputs, settings, summary, error, out->Position(), {}, &bar};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!w.Entry(i, comp)) return false;
    }
    bar.Finish();
    return w.Finish();
}
