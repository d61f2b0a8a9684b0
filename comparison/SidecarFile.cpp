/*
 * Turns a saved sidecar back into the options, counts and regions of a comparison. readSidecar
 * checks the file and parses it, then hands the root object to sidecarFromJson, which checks the
 * fields and fills a Sidecar. Options, shift and ignore boxes are checked strictly, because a
 * wrong one would change what is compared, while sizes, counts and regions fall back to zero. A
 * refusal travels back as an empty optional with its reason in whyNot.
 */
#include "SidecarFile.h"

#include "RunReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace comparison {

namespace {

// A sidecar is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxSidecarBytes = qint64{64} << 20;

// JSON numbers arrive as doubles, so a value counts as whole when it survives the trip to int64_t
// and back: 3.0 gives 3, while 2.5 comes back as 2.0 and is refused. On false, `out` keeps its old
// value.
bool wholeNumber(const QJsonValue& v, int64_t& out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<int64_t>(d)))
        return false;
    out = static_cast<int64_t>(d);
    return true;
}

// The length must match exactly. On false `out` may be partly filled: [3, 4.5] leaves the 3 in it,
// so callers must not use it then.
bool intArray(const QJsonValue& v, size_t n, std::vector<int64_t>& out) {
    if (!v.isArray() || static_cast<size_t>(v.toArray().size()) != n)
        return false;
    out.clear();
    for (const QJsonValue e : v.toArray()) {
        int64_t k = 0;
        if (!wholeNumber(e, k))
            return false;
        out.push_back(k);
    }
    return true;
}

// A missing, fractional or non-number value reads as 0 and does not reject the sidecar.
int64_t count(const QJsonObject& o, const char* key) {
    int64_t n = 0;
    return wholeNumber(o.value(QLatin1String(key)), n) ? n : 0;
}

} // namespace

std::string sidecarPathOf(const std::string& compareFile) {
    const QString name = QString::fromStdString(compareFile);
    // ".Compare.BMP" is 12 characters long, so "plan.Compare.BMP" is cut to "plan" whatever its
    // capitals. A name of 12 characters or fewer is kept whole and just gets the suffix.
    const QString base = name.size() > 12 ? name.chopped(12) : name;
    return base.toStdString() + kSidecarSuffix;
}

std::optional<Sidecar> sidecarFromJson(const QJsonObject& o, std::string& whyNot) {
    const auto fail = [&](const std::string& what) {
        whyNot = what;
        return std::nullopt;
    };
    int64_t schema = 0;
    if (!wholeNumber(o.value(QStringLiteral("schema")), schema) || schema != 1)
        return fail("not a sidecar of schema 1");
    // If "options" is missing or not an object this is an empty object, which gives no alignment,
    // tolerance 0 and no ignore boxes.
    const QJsonObject opts = o.value(QStringLiteral("options")).toObject();
    Sidecar s;
    s.options.align = opts.value(QStringLiteral("align")).toBool(false);
    int64_t tolerance = 0;
    if (opts.contains(QStringLiteral("tolerance")) &&
        (!wholeNumber(opts.value(QStringLiteral("tolerance")), tolerance) || tolerance < 0 || tolerance > 5))
        return fail("its tolerance is not a whole number from 0 to 5");
    s.options.tolerance = static_cast<int32_t>(tolerance);
    for (const QJsonValue v : opts.value(QStringLiteral("ignore")).toArray()) {
        std::string why;
        const auto box = parseIgnoreBox(v.toString().toStdString(), why);
        if (!box)
            return fail(why);
        s.options.ignore.push_back(*box);
    }
    std::vector<int64_t> k;
    // An absent or null shift_px leaves `shift` unset, which differs from [0, 0], a shift that is
    // set and happens to be zero.
    if (o.contains(QStringLiteral("shift_px")) && !o.value(QStringLiteral("shift_px")).isNull()) {
        if (!intArray(o.value(QStringLiteral("shift_px")), 2, k))
            return fail("its shift_px is not [dx, dy]");
        s.shift = analysis::Shift{static_cast<int32_t>(k[0]), static_cast<int32_t>(k[1])};
    }
    // The presence of the key is what counts: an empty list still sets ignorePixels, to no boxes,
    // whereas a missing key leaves it unset.
    if (o.contains(QStringLiteral("ignore_px"))) {
        std::vector<analysis::Rect> boxes;
        for (const QJsonValue v : o.value(QStringLiteral("ignore_px")).toArray()) {
            // The boxes are half-open, so equal edges make an empty box and pass: [10, 10, 10, 20]
            // is accepted, [10, 10, 9, 20] is not.
            if (!intArray(v, 4, k) || k[2] < k[0] || k[3] < k[1])
                return fail("its ignore_px holds a box that is not [x0, y0, x1, y1]");
            boxes.push_back({static_cast<int32_t>(k[0]), static_cast<int32_t>(k[1]), static_cast<int32_t>(k[2]),
                             static_cast<int32_t>(k[3])});
        }
        s.ignorePixels = std::move(boxes);
    }
    s.width = static_cast<int32_t>(count(o, "width"));
    s.height = static_cast<int32_t>(count(o, "height"));
    s.additions = count(o, "additions");
    s.removals = count(o, "removals");
    s.toleratedAdditions = count(o, "tolerated_additions");
    s.toleratedRemovals = count(o, "tolerated_removals");
    s.ignoredAdditions = count(o, "ignored_additions");
    s.ignoredRemovals = count(o, "ignored_removals");
    for (const QJsonValue v : o.value(QStringLiteral("regions")).toArray()) {
        const QJsonObject r = v.toObject();
        s.regions.push_back({static_cast<int32_t>(count(r, "x")), static_cast<int32_t>(count(r, "y")),
                             static_cast<int32_t>(count(r, "width")), static_cast<int32_t>(count(r, "height")),
                             count(r, "additions"), count(r, "removals")});
    }
    return s;
}

std::optional<Sidecar> readSidecar(const std::string& path, std::string& whyNot) {
    // Cleared first, so that an empty result with an empty whyNot can only mean that there is no
    // such file.
    whyNot.clear();
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (!info.exists())
        return std::nullopt;
    // A FIFO or a device would block the reader or feed it without end.
    if (!info.isFile() || info.size() > kMaxSidecarBytes) {
        whyNot = path + " is not a sidecar file";
        return std::nullopt;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        whyNot = "cannot read " + path + ": " + file.errorString().toStdString();
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        whyNot = path + " is not valid JSON: " + error.errorString().toStdString();
        return std::nullopt;
    }
    std::string why;
    auto s = sidecarFromJson(doc.object(), why);
    if (!s)
        whyNot = path + ": " + why;
    return s;
}

// Corners go out in the order sidecarFromJson reads them. An empty `boxes` still writes the key,
// as an empty list, and a list already in the object is replaced.
void addIgnorePixels(QJsonObject& sidecar, const std::vector<analysis::Rect>& boxes) {
    QJsonArray list;
    for (const analysis::Rect& r : boxes)
        list.append(QJsonArray{r.x0, r.y0, r.x1, r.y1});
    sidecar.insert(QStringLiteral("ignore_px"), list);
}

} // namespace comparison
