#include "mesh/GoZMeshData.h"

#include "mesh/GoZChunkIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

#include <unistd.h>

namespace {

const char kComment[] = "Exported by GoZ SDK";

// Reads one chunk whose header was just read and whose size and count were
// checked; the array takes `count` elements only when all were read.
template <typename T>
bool readArray(FILE* stream, const GoZChunkHeader& header, int64_t elements, std::vector<T>& out)
{
    if (elements == 0) {
        out.clear();
        return skipGoZChunk(stream, header);
    }
    std::vector<T> data(static_cast<size_t>(elements));
    if (!readGoZChunkData(stream, header, data.data(), int64_t(data.size() * sizeof(T))))
        return false;
    out.swap(data);
    return true;
}

// Text data must hold its NUL; the characters before it are the text.
bool readText(FILE* stream, const GoZChunkHeader& header, std::optional<std::string>& out)
{
    const int64_t bytes = int64_t(header.size) - kGoZChunkHeaderBytes;
    if (bytes == 0)
        return true;
    std::vector<char> data(static_cast<size_t>(bytes));
    if (!readGoZChunkData(stream, header, data.data(), bytes))
        return false;
    const void* nul = std::memchr(data.data(), 0, data.size());
    if (!nul)
        return false;
    out.emplace(data.data(), static_cast<const char*>(nul) - data.data());
    return true;
}

bool writeText(FILE* stream, int32_t tag, const std::optional<std::string>& text, float value = 0.0f)
{
    if (!text)
        return true;
    return writeGoZChunk(stream, tag, 1, text->c_str(), int64_t(text->size()) + 1, value);
}

template <typename T>
bool writeArray(FILE* stream, int32_t tag, int32_t count, const std::vector<T>& data)
{
    return writeGoZChunk(stream, tag, count, data.data(), int64_t(data.size() * sizeof(T)), 0.0f);
}

// Keeps a chunk the reader does not interpret as it stands in the file.
bool carryChunk(FILE* stream, const GoZChunkHeader& header, int32_t after, GoZMeshData& d)
{
    GoZCarriedChunk chunk;
    chunk.after = after;
    chunk.bytes.resize(size_t(header.size));
    if (!readGoZChunkBytes(stream, header, chunk.bytes.data(), int64_t(chunk.bytes.size())))
        return false;
    d.carriedChunks.push_back(std::move(chunk));
    return true;
}

int64_t fileSize(FILE* stream)
{
    const off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0)
        return -1;
    return end;
}

bool readChunks(FILE* stream, GoZMeshData& d)
{
    // File positions of the format are 32-bit signed offsets: nothing past 2 GiB - 1 is
    // part of a GoZ file. This also bounds what a (possibly sparse) file can make us allocate.
    const int64_t totalBytes = std::min<int64_t>(fileSize(stream), INT32_MAX);
    if (totalBytes < 0)
        return false;
    GoZChunkHeader header;
    // The interpreted chunk that a carried chunk follows.
    int32_t lastInterpreted = 0;
    while (readGoZChunkHeader(stream, header)) {
        if (header.tag == GoZTag::End)
            return true;
        // Refuse what could move backwards, loop or ask for more than the file holds.
        const off_t position = ftello(stream);
        if (position < 0 || header.size < kGoZChunkHeaderBytes || header.count < 0)
            return false;
        const int64_t bytesLeft = totalBytes - position;
        const int64_t payload = int64_t(header.size) - kGoZChunkHeaderBytes;
        const int64_t count = header.count;
        // Chunks that are skipped move by their size alone; their count means nothing here.
        const bool skipped = header.tag == GoZTag::Skipped10002 || header.tag == GoZTag::Skipped30001;
        const int64_t dataBytes = isGoZTextTag(header.tag) ? payload
                                  : skipped                ? 0
                                                           : goZArrayDataBytes(header.tag, count);
        if (payload > bytesLeft || dataBytes > bytesLeft)
            return false;

        bool ok = true;
        bool interpreted = true;
        switch (header.tag) {
        case GoZTag::Text1:
            ok = readText(stream, header, d.text1);
            break;
        case GoZTag::Text2:
            ok = readText(stream, header, d.text2);
            break;
        case GoZTag::Text45001:
            ok = readText(stream, header, d.text45001);
            break;
        case GoZTag::Text50001:
            ok = readText(stream, header, d.text50001);
            break;
        case GoZTag::Text55001:
            d.value55001 = header.value;
            d.has55001 = true;
            ok = readText(stream, header, d.text55001);
            break;
        case GoZTag::Value5001:
            ok = readGoZChunkData(stream, header, &d.value5001, sizeof d.value5001);
            break;
        case GoZTag::Vertices:
            ok = readArray(stream, header, 3 * count, d.vertices);
            d.vertexCount = ok ? header.count : 0;
            break;
        case GoZTag::FacesQuad:
        case GoZTag::FacesQuad2:
        case GoZTag::FacesTriple:
            ok = readArray(stream, header, goZIndicesPerFace(header.tag) * count, d.faces);
            d.faceTag = ok ? header.tag : 0;
            d.faceCount = ok ? header.count : 0;
            break;
        case GoZTag::UvsQuad:
        case GoZTag::UvsTriple:
            ok = readArray(stream, header, goZUvsPerFace(header.tag) * count, d.uvs);
            d.uvTag = ok ? header.tag : 0;
            break;
        case GoZTag::Values30002:
            ok = readArray(stream, header, count, d.values30002);
            break;
        case GoZTag::Data35001:
            ok = readArray(stream, header, count, d.data35001);
            break;
        case GoZTag::Polygroups:
            ok = readArray(stream, header, count, d.polygroups);
            break;
        default:
            interpreted = false;
            ok = carryChunk(stream, header, lastInterpreted, d);
            break;
        }
        if (!ok)
            return false;
        if (interpreted)
            lastInterpreted = header.tag;
    }
    return false;
}

// Place of an interpreted chunk in the order of the save, 1 to 12; 0 (before
// all of them) for any other tag.
constexpr int kLastSaveSlot = 12;

int saveSlot(int32_t tag)
{
    switch (tag) {
    case GoZTag::Text1:
        return 1;
    case GoZTag::Text2:
        return 2;
    case GoZTag::Value5001:
        return 3;
    case GoZTag::Vertices:
        return 4;
    case GoZTag::FacesQuad:
    case GoZTag::FacesQuad2:
    case GoZTag::FacesTriple:
        return 5;
    case GoZTag::UvsQuad:
    case GoZTag::UvsTriple:
        return 6;
    case GoZTag::Values30002:
        return 7;
    case GoZTag::Data35001:
        return 8;
    case GoZTag::Polygroups:
        return 9;
    case GoZTag::Text45001:
        return 10;
    case GoZTag::Text50001:
        return 11;
    case GoZTag::Text55001:
        return 12;
    default:
        return 0;
    }
}

// The carried chunks that followed the interpreted chunk of this slot, in file order.
// A mesh of other counts than the one they were read with gets none of them.
bool writeCarried(FILE* stream, const GoZMeshData& d, int slot)
{
    if (d.vertexCount != d.carriedVertexCount || d.faceCount != d.carriedFaceCount)
        return true;
    for (const GoZCarriedChunk& chunk : d.carriedChunks) {
        if (saveSlot(chunk.after) == slot
            && !writeGoZChunkBytes(stream, chunk.bytes.data(), int64_t(chunk.bytes.size())))
            return false;
    }
    return true;
}

// Writes the interpreted chunk of one slot of the save order, if the record holds it.
bool writeInterpreted(FILE* stream, const GoZMeshData& d, int slot)
{
    switch (slot) {
    case 1:
        return writeText(stream, GoZTag::Text1, d.text1);
    case 2:
        return writeText(stream, GoZTag::Text2, d.text2);
    case 3:
        return writeGoZChunk(stream, GoZTag::Value5001, 1, &d.value5001, sizeof d.value5001, 0.0f);
    case 4:
        return writeArray(stream, GoZTag::Vertices, d.vertexCount, d.vertices);
    case 5:
        // Without faces the chunk is left out: a face tag of 0 would end the file here.
        return d.faceTag == 0 || writeArray(stream, d.faceTag, d.faceCount, d.faces);
    case 6:
        return d.uvs.empty() || writeArray(stream, d.uvTag, d.faceCount, d.uvs);
    case 7:
        return d.values30002.empty() || writeArray(stream, GoZTag::Values30002, d.vertexCount, d.values30002);
    case 8:
        return d.data35001.empty() || writeArray(stream, GoZTag::Data35001, d.vertexCount, d.data35001);
    case 9:
        return d.polygroups.empty() || writeArray(stream, GoZTag::Polygroups, d.faceCount, d.polygroups);
    case 10:
        return writeText(stream, GoZTag::Text45001, d.text45001);
    case 11:
        return writeText(stream, GoZTag::Text50001, d.text50001);
    case 12:
        return d.text55001 ? writeText(stream, GoZTag::Text55001, d.text55001, d.value55001)
                           : !d.has55001 || writeGoZChunk(stream, GoZTag::Text55001, 1, nullptr, 0, d.value55001);
    default:
        return true;
    }
}

bool writeChunks(FILE* stream, const GoZMeshData& d)
{
    for (int slot = 0; slot <= kLastSaveSlot; ++slot) {
        if (!writeInterpreted(stream, d, slot) || !writeCarried(stream, d, slot))
            return false;
    }
    return writeGoZChunk(stream, GoZTag::End, 0, nullptr, 0, 0.0f);
}

// Creates a new file beside `path` that no other save uses at the same time.
// Its name is hidden: should the process die before the rename, the leftover
// is neither taken for a mesh nor counted as a foreign file by the cleaning
// of the exchange folder, which would then refuse to clean it on every start.
FILE* createTemporaryBeside(const std::string& path, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target(path);
    const std::string hiddenStem = "." + target.filename().string() + ".saving-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenStem + std::to_string(uintptr_t(&counter) ^ uintptr_t(std::time(nullptr))) + "-"
                                 + std::to_string(counter++);
        tempPath = (target.parent_path() / name).string();
        // "x": fail rather than reuse a file that already exists.
        if (FILE* probe = std::fopen(tempPath.c_str(), "wbx")) {
            std::fclose(probe);
            if (FILE* stream = createGoZFile(tempPath.c_str(), kComment))
                return stream;
            std::remove(tempPath.c_str());
            return nullptr;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

int goZIndicesPerFace(int32_t faceTag)
{
    switch (faceTag) {
    case GoZTag::FacesQuad:
    case GoZTag::FacesQuad2:
        return 4;
    case GoZTag::FacesTriple:
        return 3;
    default:
        return 0;
    }
}

int goZUvsPerFace(int32_t uvTag)
{
    switch (uvTag) {
    case GoZTag::UvsQuad:
        return 8;
    case GoZTag::UvsTriple:
        return 6;
    default:
        return 0;
    }
}

void GoZMeshData::clear()
{
    *this = GoZMeshData();
}

bool GoZMeshData::isConsistent() const
{
    if (vertexCount < 0 || faceCount < 0 || vertices.size() != 3 * size_t(vertexCount))
        return false;
    const size_t vertexEntries = size_t(vertexCount);
    const size_t faceEntries = size_t(faceCount);
    if (faceTag == 0) {
        if (faceCount != 0 || !faces.empty())
            return false;
    } else {
        const int perFace = goZIndicesPerFace(faceTag);
        if (perFace == 0 || faces.size() != perFace * faceEntries)
            return false;
        for (int32_t index : faces) {
            if (index >= vertexCount)
                return false;
        }
    }
    if (!uvs.empty() && (goZUvsPerFace(uvTag) == 0 || uvs.size() != goZUvsPerFace(uvTag) * faceEntries))
        return false;
    const auto fits = [](size_t size, size_t entries) { return size == 0 || size == entries; };
    return fits(values30002.size(), vertexEntries) && fits(data35001.size(), vertexEntries)
           && fits(polygroups.size(), faceEntries);
}

bool GoZMeshData::load(const char* path)
{
    clear();
    FILE* stream = openGoZFile(path);
    if (!stream)
        return false;
    bool ended = false;
    try {
        ended = readChunks(stream, *this);
        carriedVertexCount = vertexCount;
        carriedFaceCount = faceCount;
    } catch (const std::bad_alloc&) {
        // A large but well-formed file on a machine without the memory: a failed load.
        ended = false;
    }
    closeGoZFile(stream);
    return ended && isConsistent();
}

bool GoZMeshData::save(const char* path) const
{
    if (!isConsistent())
        return false;
    // The result goes where writing the file in place would put it: through a link into
    // the file it names (the link stays), with that file's permissions.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target(path);
    if (fs::is_symlink(target, error)) {
        const fs::path resolved = fs::canonical(target, error);
        if (!error)
            target = resolved;
    }
    const fs::file_status existing = fs::status(target, error);
    std::string tempPath;
    FILE* stream = createTemporaryBeside(target.string(), tempPath);
    if (!stream)
        return false;
    // The data reaches the disk before the rename makes it the host's file, so a
    // power cut right after a save leaves either the old file or the new one.
    const bool written = writeChunks(stream, *this) && std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
    const bool closed = closeGoZFile(stream);
    if (written && closed) {
        if (fs::is_regular_file(existing))
            fs::permissions(tempPath, existing.permissions(), fs::perm_options::replace, error);
        fs::rename(tempPath, target, error);
        if (!error)
            return true;
    }
    fs::remove(tempPath, error);
    return false;
}
