#include "BatchList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace comparison {

namespace fs = std::filesystem;

namespace {

// A CSV file is a list of paths; anything much larger is not one.
constexpr qint64 kMaxListBytes = 64 << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Reads a quoted field from `i`, which is on its opening quote; leaves `i` on the ','
// or line break after it (or at the end). False with `why` set on a bad quote.
bool readQuotedField(const std::string& text, size_t& i, size_t& line, std::string& field, std::string& why) {
    const size_t n = text.size();
    for (++i;;) {
        if (i >= n) {
            why = "a quoted field is not closed";
            return false;
        }
        const bool quote = text[i] == '"';
        if (quote && i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
        }
        if (quote) {
            ++i;
            break;
        }
        if (text[i] == '\n')
            ++line;
        field += text[i++];
    }
    while (i < n && isBlank(text[i]))
        ++i;
    if (i < n && text[i] != ',' && text[i] != '\n') {
        why = "text after the closing quote of a field";
        return false;
    }
    return true;
}

// Reads one field from `i` on, which is at the start of a field; leaves `i` on the
// ',' or line break after it (or at the end). False with `why` set on a bad quote.
bool readField(const std::string& text, size_t& i, size_t& line, std::string& field, std::string& why) {
    const size_t n = text.size();
    const size_t start = i;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < n && text[i] == '"')
        return readQuotedField(text, i, line, field, why);
    i = start;
    while (i < n && text[i] != ',' && text[i] != '\n')
        ++i;
    field = trimmed(text.substr(start, i - start));
    return true;
}

// A base name as the user wrote it, cleaned ("a//b/./c" is "a/b/c"); empty when it
// would leave the results folder or names no file.
std::string cleanBase(const std::string& base) {
    if (base.empty() || base.front() == '/')
        return {};
    std::string out;
    size_t from = 0;
    while (from <= base.size()) {
        size_t to = base.find('/', from);
        if (to == std::string::npos)
            to = base.size();
        const std::string part = base.substr(from, to - from);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        from = to + 1;
    }
    if (!base.empty() && base.back() == '/')
        return {};
    return out;
}

std::string withoutExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1) || dot == 0)
        return path;
    return path.substr(0, dot);
}

uint64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

std::string lineText(size_t line) {
    return "line " + std::to_string(line);
}

// The drawings below `folder`, relative to it, in a set; false with `why` when the
// folder can't be read.
bool listDrawings(const fs::path& folder, const fs::path& skip, std::map<std::string, int>& into, int bit,
                  std::string& why) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        why = "cannot read the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            why = "cannot read below " + folder.string() + ": " + ec.message();
            return false;
        }
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        std::error_code sameEc;
        if (!name.empty() && name.front() == '.') {
            if (it->is_directory(sameEc))
                it.disable_recursion_pending();
            continue;
        }
        if (!skip.empty() && it->is_directory(sameEc) && fs::equivalent(p, skip, sameEc)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(sameEc) || !isDrawingFile(name))
            continue;
        into[p.lexically_relative(folder).generic_string()] |= bit;
    }
    return true;
}

// The text of the list at `csvPath`, or nothing with the reason among `errors`.
std::optional<std::string> readListText(const std::string& csvPath, std::vector<BatchListError>& errors) {
    QFile file(QString::fromStdString(csvPath));
    const QFileInfo info(file);
    if (!info.isFile()) {
        errors.push_back({0, csvPath + " is not an existing file"});
        return std::nullopt;
    }
    if (info.size() > kMaxListBytes) {
        errors.push_back({0, csvPath + " is larger than a list of drawings can be (" +
                                 std::to_string(kMaxListBytes >> 20) + " MB)"});
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        errors.push_back({0, "cannot read " + csvPath + ": " + file.errorString().toStdString()});
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

// A first record "drawing1,drawing2[,base]", in any case, names the columns.
void dropHeader(std::vector<CsvRecord>& records) {
    if (records.empty())
        return;
    std::vector<std::string> first;
    for (const std::string& f : records.front().fields)
        first.push_back(lower(f));
    if (first == std::vector<std::string>{"drawing1", "drawing2"} ||
        first == std::vector<std::string>{"drawing1", "drawing2", "base"})
        records.erase(records.begin());
}

// The record's problem with its two paths, or an empty text.
std::string pathsProblem(const CsvRecord& r) {
    if (r.fields.size() < 2 || r.fields.size() > 3)
        return "expected drawing1,drawing2[,base], got " + std::to_string(r.fields.size()) +
               (r.fields.size() == 1 ? " field" : " fields");
    if (r.fields[0].empty() || r.fields[1].empty())
        return std::string("the path of drawing ") + (r.fields[0].empty() ? "1" : "2") + " is empty";
    return {};
}

// Sets the item's base from the record's third field; false when that would leave the
// results folder. Without one, the base is derived later from the path of drawing 1.
bool takeBase(const CsvRecord& r, const QDir& folder, BatchItem& item) {
    if (r.fields.size() == 3 && !r.fields[2].empty()) {
        item.base = cleanBase(r.fields[2]);
        item.baseGiven = true;
        return !item.base.empty();
    }
    // Inside the list's folder the base keeps the sub-folders; a drawing elsewhere
    // gives its name alone, so that no set lands outside the results.
    const QString relative = folder.relativeFilePath(QString::fromStdString(item.drawing1));
    item.derivedFrom = relative.startsWith("../") || relative == ".."
                           ? QFileInfo(QString::fromStdString(item.drawing1)).fileName().toStdString()
                           : relative.toStdString();
    return true;
}

// The item `number` of a record of the list in `folder`, or nothing with the record's
// problem among `errors`.
std::optional<BatchItem> itemOf(const CsvRecord& r, const QDir& folder, size_t number,
                                std::vector<BatchListError>& errors) {
    if (const std::string problem = pathsProblem(r); !problem.empty()) {
        errors.push_back({r.line, problem});
        return std::nullopt;
    }
    BatchItem item;
    item.item = number;
    item.line = r.line;
    item.key1 = r.fields[0];
    item.key2 = r.fields[1];
    item.drawing1 = item.label1 =
        QDir::cleanPath(folder.absoluteFilePath(QString::fromStdString(r.fields[0]))).toStdString();
    item.drawing2 = item.label2 =
        QDir::cleanPath(folder.absoluteFilePath(QString::fromStdString(r.fields[1]))).toStdString();
    item.bytes = fileSize(item.drawing1) + fileSize(item.drawing2);
    if (!takeBase(r, folder, item)) {
        errors.push_back({r.line, "the base '" + r.fields[2] +
                                      "' must be a relative path inside the results folder (no '..', "
                                      "not ending in '/')"});
        return std::nullopt;
    }
    return item;
}

} // namespace

std::vector<CsvRecord> parseCsv(const std::string& text, std::vector<BatchListError>& errors) {
    std::vector<CsvRecord> records;
    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    size_t line = 1;
    const size_t n = text.size();
    while (i < n) {
        CsvRecord record;
        record.line = line;
        bool bad = false;
        for (;;) {
            std::string field, why;
            if (!readField(text, i, line, field, why)) {
                errors.push_back({record.line, why});
                bad = true;
                // A bad quote spoils the rest of its line; the next line starts afresh.
                while (i < n && text[i] != '\n')
                    ++i;
            } else {
                record.fields.push_back(std::move(field));
            }
            if (i >= n)
                break;
            if (text[i++] == '\n') {
                ++line;
                break;
            }
        }
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!bad && !blank)
            records.push_back(std::move(record));
    }
    return records;
}

bool isDrawingFile(const std::string& name) {
    static const char* const kExtensions[] = {"pdf",  "svg", "dxf", "fcstd", "png", "jpg",
                                              "jpeg", "bmp", "gif", "tif",   "tiff"};
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.find('/', dot) != std::string::npos)
        return false;
    const std::string ext = lower(name.substr(dot + 1));
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

BatchList readPairList(const std::string& csvPath) {
    BatchList list;
    const std::optional<std::string> text = readListText(csvPath, list.errors);
    if (!text)
        return list;
    const QDir folder = QFileInfo(QString::fromStdString(csvPath)).absoluteDir();
    std::vector<CsvRecord> records = parseCsv(*text, list.errors);
    dropHeader(records);
    for (const CsvRecord& r : records)
        if (std::optional<BatchItem> item = itemOf(r, folder, list.items.size() + 1, list.errors))
            list.items.push_back(std::move(*item));
    assignBases(list);
    std::stable_sort(list.errors.begin(), list.errors.end(),
                     [](const BatchListError& a, const BatchListError& b) { return a.line < b.line; });
    return list;
}

BatchList pairFolders(const std::string& folder1, const std::string& folder2, const std::string& skip) {
    BatchList list;
    std::map<std::string, int> found; // relative path -> 1 in folder 1, 2 in folder 2, 3 both
    std::string why;
    if (!listDrawings(folder1, skip, found, 1, why) || !listDrawings(folder2, skip, found, 2, why)) {
        list.errors.push_back({0, why});
        return list;
    }
    for (const auto& [relative, where] : found) {
        BatchItem item;
        item.item = list.items.size() + 1;
        item.key1 = (where & 1) ? relative : std::string();
        item.key2 = (where & 2) ? relative : std::string();
        if (where & 1)
            item.drawing1 = item.label1 = (fs::path(folder1) / relative).lexically_normal().string();
        if (where & 2)
            item.drawing2 = item.label2 = (fs::path(folder2) / relative).lexically_normal().string();
        item.bytes = fileSize(item.drawing1) + fileSize(item.drawing2);
        item.derivedFrom = relative;
        list.items.push_back(std::move(item));
    }
    assignBases(list);
    return list;
}

void assignBases(BatchList& list) {
    for (BatchItem& item : list.items)
        if (!item.baseGiven)
            item.base = withoutExtension(item.derivedFrom);
    // A suffix can meet another derived base ("a_2" of a_2.pdf); a further round
    // separates those, and item numbers being unique, few rounds are ever needed.
    for (int round = 0; round < 4; ++round) {
        std::map<std::string, size_t> uses;
        for (const BatchItem& item : list.items)
            ++uses[item.base];
        bool changed = false;
        for (BatchItem& item : list.items)
            if (!item.baseGiven && uses[item.base] > 1) {
                item.base += "_" + std::to_string(item.item);
                changed = true;
            }
        if (!changed)
            break;
    }

    std::map<std::string, const BatchItem*> owner;
    for (const BatchItem& item : list.items) {
        const auto [at, isNew] = owner.emplace(item.base, &item);
        if (isNew)
            continue;
        const BatchItem& other = *at->second;
        const std::string who = other.line ? lineText(other.line) : "item " + std::to_string(other.item);
        list.errors.push_back({item.line, "the result set '" + item.base + "' is also that of " + who});
    }
}

bool inShard(size_t item, int k, int n) {
    return n > 0 && item >= 1 && static_cast<int>((item - 1) % static_cast<size_t>(n)) + 1 == k;
}

std::string fingerprint(const std::vector<BatchItem>& items) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const BatchItem& item : items) {
        for (const std::string* s : {&item.key1, &item.key2, &item.base}) {
            hash.addData(QByteArrayView(s->data(), static_cast<qsizetype>(s->size())));
            hash.addData(QByteArrayView("\0", 1));
        }
    }
    return hash.result().toHex().left(32).toStdString();
}

} // namespace comparison
