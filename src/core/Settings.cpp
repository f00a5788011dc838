/*
 * Builds the run-time settings in layers: built-in defaults first, then whatever Settings.xml
 * overrides, then the fixed table of document kinds. The parser changes a settings object that
 * already holds defaults, so an element absent from the file leaves its default in place. The text
 * helpers report a bad value by returning false without touching their target, and the parser then
 * logs it and applies a fallback. The log has to be started before parsing, since the problems
 * found there are written to it.
 */
#include "core/Settings.h"

#include "core/EventLog.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <functional>

namespace {

// Folders in the settings are written as on Windows (.\Exchange\In,
// \\server\share\out): they read the same on every system, with '/', which
// Qt takes on Windows too.
QString NativeToQt(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString Join(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

QString Invalid(const QString& element, const QString& attr, const QString& value,
                const QString& kind) {
    // All four texts go in with one arg() call, so a "%2" inside the user's value is not taken for
    // a placeholder.
    return QStringLiteral("Settings.xml: %1%2: '%3' - %4")
        .arg(element, attr.isEmpty() ? QString() : QStringLiteral(" ") + attr, value, kind);
}

} // namespace

// The characters are checked here because toInt alone would also accept blanks around the number:
// " 12" is refused, "+12" and "-12" pass. A lone sign passes the loop and is refused by toInt, as
// is a number too large for int. `value` changes only on success.
bool ParseWholeNumber(const QString& text, int& value) {
    if (text.isEmpty()) return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return false;
    }
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok) return false;
    value = v;
    return true;
}

// Numbers are tried first: "0" is no, "2" and "-1" are yes. Other words, and an empty text, return
// false and leave `value` as it was.
bool ParseYesNo(const QString& text, bool& value) {
    int n = 0;
    if (ParseWholeNumber(text, n)) {
        value = n != 0;
        return true;
    }
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

// With appDir "/app", ".\Exchange\In" and ".Exchange\In" both give "/app/Exchange/In": the leading
// dot is dropped and a separator is added only where the rest has none. An empty value stays empty
// and does not become appDir.
QString ResolveDir(const QString& value, const QString& appDir) {
    if (value.isEmpty()) return QString();
    if (value.startsWith(QLatin1Char('.'))) {
        const QString rest = value.mid(1);
        const QString joined =
            rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/'))
                ? appDir + NativeToQt(rest)
                : appDir + QLatin1Char('/') + NativeToQt(rest);
        return QDir::cleanPath(joined);
    }
    return NativeToQt(value);
}

// Quotes only switch the meaning of commas and are not kept: A,"B,C" gives the masks A and B,C. An
// empty value gives no masks, while a comma at the end adds an empty one.
QStringList SplitWeightMasks(const QString& value) {
    QStringList masks;
    if (value.isEmpty()) return masks;
    QString current;
    bool quoted = false;
    for (QChar c : value) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            masks << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // No comma follows the last mask, so it is added here.
    masks << current;
    return masks;
}

void SetDefaults(TSettings& s, const QString& appDir) {
    const QString dir = NativeToQt(appDir);
    // AppDir comes first because the other folders are joined to it. The trailing '/' is cut since
    // ResolveDir appends its own; a root of "/" alone is kept.
    s.AppDir = dir.endsWith(QLatin1Char('/')) && dir.size() > 1 ? dir.chopped(1) : dir;
    s.LogDir = Join(s.AppDir, QStringLiteral("LOG"));
    s.LocalInDir = Join(s.AppDir, QStringLiteral("In"));
    s.LocalOutDir = Join(s.AppDir, QStringLiteral("Out"));
    s.SettingsFile = Join(s.AppDir, QStringLiteral("Settings.xml"));
    // Exchange folders start out as the local ones and differ only when the file's Dirs element
    // names others.
    s.InDir = s.LocalInDir;
    s.OutDir = s.LocalOutDir;
    s.InNomenklDir = s.AppDir;
    s.WeightMasks = QStringList{QStringLiteral("20NNNNNQQQQQ")};
    s.PdaNumber.clear();
    s.FontSize = kDefaultFontSize;
    s.EditButtonHotKey = 0;
    s.FullScreen = false;
    s.Model.clear();
    s.Password.clear();
    s.ExchangeMode = 0;
    s.InputPriceInInvent = false;
    s.LimitCharge = 20;
    s.BatteryCheckInterval = 300000;
    s.Sound = true;
    s.ScanInterval = kDefaultScanInterval;
    s.Prihod = TPrihodRules();
}

void FillTypeDocs(TSettings& s) {
    // Each entry's position equals its DocType, so the table can be indexed by the document's kind
    // directly.
    s.TypeDocs[0] = TTypeDocsRec();
    s.TypeDocs[1] = {1, QStringLiteral("Приход"), QStringLiteral("pr")};
    s.TypeDocs[2] = {2, QStringLiteral("Перемещение"), QStringLiteral("pm")};
    s.TypeDocs[3] = {3, QStringLiteral("Отпуск"), QStringLiteral("rn")};
    s.TypeDocs[4] = {4, QStringLiteral("Инвентаризация"), QStringLiteral("in")};
    s.TypeDocs[5] = {5, QStringLiteral("Контроль"), QStringLiteral("kc")};
}

void ParseSettingsXml(const QByteArray& xml, TSettings& s,
                      const std::function<void(const QString&)>& log) {
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // A text that is not well-formed XML is given up as a whole, before anything in `s` has
    // changed, so the defaults remain.
    if (!doc.setContent(xml, &error, &line, &column)) {
        log(QStringLiteral("Settings.xml не прочитан (строка %1, позиция %2): %3. "
                           "Используются значения по умолчанию.")
                .arg(line)
                .arg(column)
                .arg(error));
        return;
    }
    const QDomElement root = doc.documentElement();

    if (const QDomElement e = root.firstChildElement(QStringLiteral("Dirs")); !e.isNull()) {
        // A missing attribute keeps the default folder, whereas an attribute that is present but
        // empty sets an empty one.
        const auto dir = [&](const char* name, QString& target) {
            if (e.hasAttribute(QLatin1String(name)))
                target = ResolveDir(e.attribute(QLatin1String(name)), s.AppDir);
        };
        dir("OutDir", s.OutDir);
        dir("InDir", s.InDir);
        dir("InNomenklDir", s.InNomenklDir);
    }
    if (const QDomElement e = root.firstChildElement(QStringLiteral("Masks")); !e.isNull()) {
        // The default mask is dropped as soon as the element exists, so Masks without a WeightMask
        // attribute means no masks at all.
        s.WeightMasks.clear();
        if (e.hasAttribute(QStringLiteral("WeightMask")))
            s.WeightMasks = SplitWeightMasks(e.attribute(QStringLiteral("WeightMask")));
    }
    if (const QDomElement e = root.firstChildElement(QStringLiteral("PdaNumber")); !e.isNull())
        s.PdaNumber = e.text();

    // One-value elements: a missing attribute or a bad value is logged and
    // gives the element's fallback. `convert` returns false on a bad value.
    const auto oneValue = [&](const char* element, const char* attr, const QString& kind,
                              const std::function<bool(const QString&)>& convert,
                              const std::function<void()>& fallback) {
        // Only the first element of a name counts. When there is none, neither the log nor the
        // fallback is used and the target keeps the value it came with.
        const QDomElement e = root.firstChildElement(QLatin1String(element));
        if (e.isNull()) return;
        if (!e.hasAttribute(QLatin1String(attr))) {
            log(QStringLiteral("Settings.xml: %1: нет атрибута %2")
                    .arg(QLatin1String(element), QLatin1String(attr)));
            fallback();
            return;
        }
        const QString text = e.attribute(QLatin1String(attr));
        if (!convert(text)) {
            log(Invalid(QLatin1String(element), QLatin1String(attr), text, kind));
            fallback();
        }
    };
    // ParseWholeNumber writes to the target itself, which is fine because it does so only for a
    // valid number; the fallback is copied in by value.
    const auto wholeNumber = [&](const char* element, const char* attr, int& target, int fallback) {
        oneValue(
            element, attr, QStringLiteral("не целое число"),
            [&](const QString& t) { return ParseWholeNumber(t, target); },
            [&] { target = fallback; });
    };
    const auto yesNo = [&](const char* element, bool& target, bool fallback) {
        oneValue(
            element, "Value", QStringLiteral("ожидается True, False или число"),
            [&](const QString& t) { return ParseYesNo(t, target); }, [&] { target = fallback; });
    };
    // Any text is accepted, even an empty one, so the description of a bad value stays empty; only
    // a missing attribute leads to the fallback, which clears the target.
    const auto textValue = [&](const char* element, QString& target) {
        oneValue(
            element, "Value", QString(),
            [&](const QString& t) {
                target = t;
                return true;
            },
            [&] { target.clear(); });
    };

    oneValue(
        "Font", "Size",
        QStringLiteral("ожидается целое число от %1 до %2").arg(kMinFontSize).arg(kMaxFontSize),
        [&](const QString& t) {
            // Parsed into a local first, so that a number outside the range never reaches
            // FontSize: 6 and 16 are taken, 5 and 17 are logged and give 8.
            int size = 0;
            if (!ParseWholeNumber(t, size) || size < kMinFontSize || size > kMaxFontSize)
                return false;
            s.FontSize = size;
            return true;
        },
        [&] { s.FontSize = kDefaultFontSize; });
    // The fallback differs from the default: without the element the value stays 0 from
    // SetDefaults, while an element with a missing or bad Value gives 40.
    wholeNumber("EditButtonHotKey", "Value", s.EditButtonHotKey, 40);
    yesNo("FullScreen", s.FullScreen, false);
    textValue("Model", s.Model);
    textValue("Password", s.Password);
    wholeNumber("ExchangeMode", "Value", s.ExchangeMode, 0);
    // Passing the current value as its own fallback means that a bad entry keeps what was set
    // before. The same holds for LimitCharge and BatteryCheckInterval below, which then stay at 20
    // and 300000 after SetDefaults.
    yesNo("InputPriceInInvent", s.InputPriceInInvent, s.InputPriceInInvent);
    wholeNumber("LimitCharge", "Value", s.LimitCharge, s.LimitCharge);
    wholeNumber("BatteryCheckInterval", "Value", s.BatteryCheckInterval, s.BatteryCheckInterval);
    yesNo("Sound", s.Sound, true);
    oneValue(
        "ScanInterval", "Value",
        QStringLiteral("ожидается целое число от %1 до %2")
            .arg(kMinScanInterval)
            .arg(kMaxScanInterval),
        [&](const QString& t) {
            // The same pattern as for the font size: 20 and 500 are accepted, 19 and 501 are
            // logged and give 50.
            int ms = 0;
            if (!ParseWholeNumber(t, ms) || ms < kMinScanInterval || ms > kMaxScanInterval)
                return false;
            s.ScanInterval = ms;
            return true;
        },
        [&] { s.ScanInterval = kDefaultScanInterval; });

    if (const QDomElement e = root.firstChildElement(QStringLiteral("Prihod")); !e.isNull()) {
        // Pairs each element name with the field it sets; a new rule needs its field in
        // TPrihodRules and a line here.
        const std::pair<const char*, bool TPrihodRules::*> rules[] = {
            {"NoInputEpsendInZakaz", &TPrihodRules::NoInputEpsendInZakaz},
            {"NoKvoMoreZakaz", &TPrihodRules::NoKvoMoreZakaz},
            {"NoInputPrice", &TPrihodRules::NoInputPrice},
            {"PriceNoEmpty", &TPrihodRules::PriceNoEmpty},
            {"PriceLowZakaz", &TPrihodRules::PriceLowZakaz},
            {"NoInputSrokGodn", &TPrihodRules::NoInputSrokGodn},
            {"SrokGodnNoEmpty", &TPrihodRules::SrokGodnNoEmpty},
            {"SrokGodnVerify", &TPrihodRules::SrokGodnVerify},
        };
        // Goes through the children in file order, so a repeated rule takes its last value. The
        // text must be exactly "1": "true" or " 1" switches the rule off. Unknown names are passed
        // over without a log entry.
        for (QDomElement child = e.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            for (const auto& [name, member] : rules)
                if (child.tagName() == QLatin1String(name))
                    s.Prihod.*member = child.text() == QLatin1String("1");
        }
    }
}

TSettings LoadSettings(const QString& appDir) {
    TSettings s;
    // Sets LogDir, which the next two calls need, and AppDir, against which the parser resolves
    // relative folders.
    SetDefaults(s, appDir);
    // Returns false when the folder already exists, which is the usual case and no error.
    QDir().mkdir(s.LogDir);
    InitLog(s.LogDir, QDate::currentDate());
    WriteLog(QStringLiteral("Начало работы."));

    QFile file(s.SettingsFile);
    // A missing file is normal and leaves the defaults without a message; a file that exists but
    // cannot be opened is logged.
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly))
            ParseSettingsXml(file.readAll(), s, [](const QString& m) { WriteLog(m); });
        else
            WriteLog(QStringLiteral("Settings.xml не открыт: ") + file.errorString());
    }
    FillTypeDocs(s);
    return s;
}
