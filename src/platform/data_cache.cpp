#include "platform/data_cache.h"

#include <mutex>
#include <unordered_map>

#include "platform/json_data.h"

namespace pb {

namespace {

struct Entry {
    std::string text;  // the bytes parsed
    std::shared_ptr<const nlohmann::json> doc;
};

// Two worlds may load on two threads at once.
struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, Entry> byFile;
    size_t bytes = 0;
    size_t hits = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

// The shipped data is a few megabytes; a folder of huge files must not pin them all.
constexpr size_t kMaxCachedBytes = size_t(64) << 20;

}  // namespace

std::shared_ptr<const nlohmann::json> parseJsonFileCached(const std::string& file, std::vector<DataError>& errors,
                                                          const std::string& inside) {
    Cache& c = cache();
#ifdef __EMSCRIPTEN__
    // The page's assets are packed into a file system nothing writes to, where every look at a
    // file goes through its JavaScript: a file parsed once is not read again.
    {
        std::lock_guard<std::mutex> hold(c.lock);
        if (auto it = c.byFile.find(file); it != c.byFile.end()) {
            ++c.hits;
            return it->second.doc;
        }
    }
#endif
    std::string text;
    if (!readDataText(file, errors, inside, text)) return nullptr;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        auto it = c.byFile.find(file);
        if (it != c.byFile.end() && it->second.text == text) {
            ++c.hits;
            return it->second.doc;
        }
    }
    std::shared_ptr<const nlohmann::json> doc = parseJsonText(text, file, errors);
    if (!doc) return nullptr;  // a broken file is parsed (and reported) again each time
    std::lock_guard<std::mutex> hold(c.lock);
    if (auto it = c.byFile.find(file); it != c.byFile.end()) {
        c.bytes -= it->second.text.size();
        c.byFile.erase(it);
    }
    if (c.bytes + text.size() > kMaxCachedBytes) {
        c.byFile.clear();
        c.bytes = 0;
    }
    c.bytes += text.size();
    c.byFile[file] = Entry{std::move(text), doc};
    return doc;
}

JsonFileCacheStats jsonFileCacheStats() {
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    return {c.byFile.size(), c.hits};
}

}  // namespace pb
