// gendbf: writes the five reference DBF files the back office sends to the
// terminal (goods, barcodes, suppliers, supplier codes, orders), filled with
// made-up but consistent data. The output depends only on the arguments: the
// same arguments give byte-identical files on any machine.
//
//   gendbf OUTDIR [--demo | --large] [--goods N] [--barcodes N] [--suppliers N]
//                 [--supplier-codes N] [--orders N] [--seed S]
//   gendbf OUTDIR --fixture      (a fixed handful of records, see WriteFixture)
//
// Layout of the data, for whoever writes checks against it:
//  - goods.dbf lists the group tree depth-first, every group before its
//    children: category -> subgroup -> "packed"/"by weight" (or
//    "domestic"/"imported") -> brand group -> goods items. Group codes are
//    1..G in that order.
//  - Goods items in "by weight" groups are measured goods (ISDIV=1, "кг"),
//    all sold with weight barcodes "20NNNNNQQQQQ": their codes are 5 digits at
//    most and come from their own range, starting at the first thousand above
//    the group codes. Piece goods take codes from the next thousand after that.
//    (Only past some 380,000 goods items do the five digits run out; the
//    remaining items of "by weight" groups are then written as piece goods.)
//  - Only piece goods have barcodes. The first piece goods item with a barcode
//    shares its first barcode with the last piece goods item of the file. A few
//    records have a blank barcode.
//  - Supplier codes are unique per supplier; the first two suppliers number
//    their goods from 1 alike, so equal supplier codes of different suppliers
//    occur. About one order line in a hundred is for a goods item the supplier
//    has no supplier code for.

#include "core/CodePage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <shapefil.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, so that the sequence does not depend on the
// standard library.

class Rng {
public:
    // The seed is the whole state, so two generators built from one value give the same sequence.
    // Copying an Rng forks the sequence, which is why Ean13 takes it by reference.
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // Steps the state by a fixed odd constant, then scrambles a copy of it; the scrambled value is
    // not fed back. Unsigned overflow wraps by the rules of the language, so the sequence is the
    // same on every platform.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n is 0). The slight bias of the modulo does not matter
    // for test data.
    std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : Next() % n; }
    // lo .. hi inclusive.
    int Between(int lo, int hi) { return lo + static_cast<int>(Below(std::uint64_t(hi - lo) + 1)); }
    // Uses up one draw whatever the outcome. A draw of 0..99 is compared with p, so 0 is never
    // true and 100 is always true; p must not be negative, since it is compared as unsigned.
    bool Percent(int p) { return Below(100) < std::uint64_t(p); }

    // Fisher-Yates from the end: slot i-1 is swapped with a random slot in 0..i-1, so each slot is
    // settled after one draw and n elements cost n-1 draws. Vectors of zero or one element are
    // left alone and draw nothing. std::shuffle would not do here, because its result may differ
    // between standard libraries.
    template <typename T> void Shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[static_cast<std::size_t>(Below(i))]);
    }

private:
    std::uint64_t state_;
};

// Each file draws from its own stream, so changing the size of one file does
// not change the contents of the files it does not depend on.
Rng Stream(std::uint64_t seed, std::uint64_t file) {
    // The file number is spread over all 64 bits before it is combined with the seed, and one more
    // mixing step keeps nearby seeds from giving related streams. Each writer needs a number of
    // its own: 1 goods, 2 barcodes, 3 suppliers, 4 supplier codes, 5 orders. Reusing a number
    // would repeat another file's sequence.
    Rng mix(seed ^ (file * 0xD1B54A32D192ED03ull));
    return Rng(mix.Next());
}

// ---------------------------------------------------------------------------
// DBF writing

class DbfWriter {
public:
    // Creates the file and leaves it open until Close or the destructor. If creation fails the
    // constructor throws, and as the destructor does not run for a half-built object, there is no
    // handle left to release.
    explicit DbfWriter(const QString& path) : path_(path) {
        // "LDID/201" puts the Windows-1251 language driver into the header and
        // writes no .cpg file.
        // shapelib's file hooks take UTF-8 names (on Windows opened as UTF-16).
        handle_ = DBFCreateEx(path.toUtf8().constData(), "LDID/201");
        if (!handle_) throw std::runtime_error("cannot create " + path.toStdString());
        // A fixed modification date keeps the files byte-identical.
        DBFSetLastModifiedDate(handle_, 125, 1, 15);
        // shapelib moves the end-of-file mark after every appended record, at
        // the cost of an extra seek and write each. Writing it only when the
        // last record is flushed (on close) gives the same bytes faster.
        DBFSetWriteEndOfFileChar(handle_, 0);
    }
    // Closes the file when the owner leaves its scope without calling Close, be it the end of a
    // block in WriteFixture or an exception thrown by Set. In the second case the records written
    // so far stay on disk.
    ~DbfWriter() {
        if (handle_) Close();
    }
    // The object owns the shapelib handle; a copy would close the same handle a second time.
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    // Char and Num declare the columns and return the field index that Set and SetDecimal take.
    // The order of these calls is the order of the columns in the file, and the writers here
    // declare every column before the first record.
    int Char(const char* name, int width) { return Add(name, 'C', width, 0); }
    int Num(const char* name, int width, int decimals) { return Add(name, 'N', width, decimals); }

    // Moves on to the next row number without touching the file: shapelib appends the record when
    // the first field is written at an index equal to its record count. Each NewRecord therefore
    // needs at least one Set before the next NewRecord, or the following write would skip a row
    // number and be refused.
    void NewRecord() { ++record_; }
    void Set(int field, int value) {
        Check(DBFWriteIntegerAttribute(handle_, record_, field, value), field);
    }
    void SetDecimal(int field, double value) {
        Check(DBFWriteDoubleAttribute(handle_, record_, field, value), field);
    }
    // Text goes into the file as Windows-1251; too long a text is a fault of
    // this program, not something to cut silently.
    void Set(int field, const QString& text) {
        // The width is checked in bytes after conversion, as that is what the DBF column holds.
        // Windows-1251 has one byte per character, so a name of 100 Cyrillic letters fits a
        // 100-wide column, although it takes 200 bytes in UTF-8.
        const QByteArray bytes = Utf8ToCp1251(text);
        if (bytes.size() > widths_[static_cast<std::size_t>(field)])
            throw std::runtime_error(path_.toStdString() +
                                     ": text too long: " + text.toStdString());
        Check(DBFWriteStringAttribute(handle_, record_, field, bytes.constData()), field);
    }

    // record_ is the index of the current row and starts at -1, so a file without records gives 0.
    int Records() const { return record_ + 1; }

    void Close() {
        // The mark has to be switched back on before DBFClose, because closing flushes the last
        // record and writes the mark together with it. Clearing the handle then tells the
        // destructor that there is nothing left to do. No other method may be called after this.
        DBFSetWriteEndOfFileChar(handle_, 1);
        DBFClose(handle_);
        handle_ = nullptr;
    }

private:
    // Adds one column. shapelib numbers fields from 0 in the order they are added, so pushing the
    // width here keeps widths_[field] in step with the index returned.
    int Add(const char* name, char type, int width, int decimals) {
        const int field = DBFAddNativeFieldType(handle_, name, type, width, decimals);
        if (field < 0) throw std::runtime_error(path_.toStdString() + ": cannot add field " + name);
        widths_.push_back(width);
        return field;
    }
    // Turns the zero that shapelib returns for a failed write into an exception naming the file,
    // record and field, so that main stops with a message and exit code 1 instead of leaving a
    // damaged value unnoticed.
    void Check(int ok, int field) {
        if (!ok)
            throw std::runtime_error(path_.toStdString() + ": cannot write record " +
                                     std::to_string(record_) + " field " + std::to_string(field));
    }

    QString path_;
    DBFHandle handle_ = nullptr;
    std::vector<int> widths_;
    // Index of the row being filled, -1 before the first NewRecord.
    int record_ = -1;
};

// The literals in this source are taken as UTF-8; DbfWriter::Set converts to the code page of the
// file only when the text is written.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ---------------------------------------------------------------------------
// Catalogue vocabulary

struct Range {
    // Both ends are included. lo must not exceed hi, since the pair goes straight to Rng::Between;
    // equal ends are fine and give that one value.
    int lo, hi;
};

// One second-level group with the material for its goods names. MakeGoods makes two third-level
// groups of it: packed and by weight when weighed has entries, otherwise domestic and imported,
// both drawing on packed. So packed and sizes must not be empty in any entry, as their sizes are
// used as divisors, and kgPrice needs real values wherever weighed is filled.
struct Subgroup {
    const char* name;
    Range price;                      // rubles per piece
    Range kgPrice;                    // rubles per kilogram
    Range shelf;                      // days; 0..0: shelf life not kept
    std::vector<const char*> packed;  // piece goods
    std::vector<const char*> sizes;   // package sizes of piece goods
    std::vector<const char*> weighed; // goods sold by weight; empty: none
};

struct Category {
    const char* name;
    std::vector<Subgroup> subgroups;
};

// Builds the table on the first call and returns the same object from then on, so references into
// it stay valid for the whole run. The order of the entries is the order of the groups in
// goods.dbf. Adding, removing or moving an entry shifts codes, brands and random draws, and so
// changes the output for a given seed.
const std::vector<Category>& Catalogue() {
    static const std::vector<Category> catalogue = {
        {"Молочные продукты",
         {
             {"Молоко и сливки",
              {55, 180},
              {0, 0},
              {5, 14},
              {"Молоко 3,2%", "Молоко 2,5%", "Молоко топлёное 4%", "Сливки 10%", "Сливки 20%"},
              {"1л", "0,9л", "0,5л"},
              {}},
             {"Кисломолочные продукты",
              {45, 140},
              {0, 0},
              {7, 21},
              {"Кефир 1%", "Кефир 3,2%", "Ряженка 4%", "Йогурт питьевой", "Простокваша"},
              {"900г", "500г", "250г"},
              {}},
             {"Сыры",
              {120, 520},
              {600, 1500},
              {30, 120},
              {"Сыр Российский 50%", "Сыр Голландский 45%", "Сыр плавленый", "Сыр Моцарелла"},
              {"200г", "350г"},
              {"Сыр Российский", "Сыр Пошехонский", "Сыр Маасдам", "Брынза"}},
             {"Творог и сметана",
              {60, 240},
              {300, 650},
              {5, 10},
              {"Творог 9%", "Творог 5%", "Сметана 20%", "Сметана 15%"},
              {"180г", "350г", "500г"},
              {"Творог 9%", "Творог обезжиренный", "Сметана 25%"}},
         }},
        {"Мясо и колбасы",
         {
             {"Колбасы",
              {180, 650},
              {450, 1200},
              {10, 45},
              {"Колбаса Докторская", "Колбаса Молочная", "Сервелат", "Колбаса Краковская"},
              {"400г", "500г"},
              {"Колбаса Докторская", "Колбаса Любительская", "Сервелат Финский",
               "Сосиски Молочные"}},
             {"Мясо охлаждённое",
              {190, 560},
              {280, 900},
              {3, 7},
              {"Фарш говяжий", "Фарш домашний"},
              {"400г", "800г"},
              {"Говядина лопатка", "Свинина шея", "Куриное филе", "Бедро куриное"}},
         }},
        {"Овощи и фрукты",
         {
             {"Овощи",
              {70, 260},
              {25, 180},
              {5, 60},
              {"Огурцы в лотке", "Томаты черри", "Салат Айсберг"},
              {"250г", "500г"},
              {"Картофель", "Морковь", "Лук репчатый", "Капуста белокочанная", "Свёкла"}},
             {"Фрукты",
              {120, 420},
              {90, 350},
              {7, 30},
              {"Яблоки в сетке", "Мандарины в сетке"},
              {"1кг", "2кг"},
              {"Яблоки Голден", "Бананы", "Апельсины", "Груши Конференция", "Лимоны"}},
         }},
        {"Бакалея",
         {
             {"Крупы",
              {45, 160},
              {60, 190},
              {270, 540},
              {"Гречка ядрица", "Рис круглозёрный", "Пшено шлифованное", "Овсяные хлопья Геркулес",
               "Горох колотый"},
              {"800г", "900г", "1кг"},
              {"Крупа гречневая", "Рис длиннозёрный"}},
             {"Макаронные изделия",
              {40, 190},
              {0, 0},
              {365, 730},
              {"Спагетти", "Рожки", "Перья", "Вермишель паутинка"},
              {"400г", "450г", "1кг"},
              {}},
             {"Масло и соусы",
              {90, 900},
              {0, 0},
              {180, 540},
              {"Масло подсолнечное рафинированное", "Масло оливковое", "Соус томатный",
               "Уксус яблочный 6%"},
              {"0,5л", "0,9л", "1л"},
              {}},
             {"Сахар и соль",
              {25, 140},
              {60, 110},
              {0, 0},
              {"Сахар-песок", "Сахар рафинад", "Соль поваренная йодированная", "Соль морская"},
              {"1кг", "500г"},
              {"Сахар-песок"}},
         }},
        {"Напитки",
         {
             {"Вода",
              {25, 160},
              {0, 0},
              {365, 365},
              {"Вода питьевая негазированная", "Вода минеральная газированная"},
              {"0,5л", "1,5л", "5л"},
              {}},
             {"Соки и морсы",
              {35, 210},
              {0, 0},
              {180, 365},
              {"Сок яблочный", "Сок апельсиновый", "Нектар персиковый", "Морс клюквенный"},
              {"0,2л", "1л"},
              {}},
             {"Чай и кофе",
              {90, 890},
              {900, 3200},
              {365, 720},
              {"Чай чёрный байховый", "Чай зелёный", "Кофе молотый", "Кофе растворимый"},
              {"25 пак.", "100г", "250г"},
              {"Чай чёрный листовой", "Кофе в зёрнах"}},
         }},
        {"Кондитерские изделия",
         {
             {"Конфеты и шоколад",
              {70, 480},
              {350, 1100},
              {180, 365},
              {"Конфеты Ассорти", "Шоколад молочный", "Шоколад горький 70%"},
              {"90г", "200г"},
              {"Конфеты Ромашка", "Карамель Гусиные лапки", "Ирис Золотой ключик",
               "Мармелад жевательный"}},
             {"Печенье и пряники",
              {45, 210},
              {180, 420},
              {60, 180},
              {"Печенье Юбилейное", "Пряники мятные", "Вафли Артек", "Сушки"},
              {"200г", "400г"},
              {"Печенье овсяное", "Пряники тульские"}},
         }},
        {"Хлеб и выпечка",
         {
             {"Хлеб",
              {35, 90},
              {0, 0},
              {2, 5},
              {"Хлеб Бородинский", "Батон нарезной", "Хлеб Дарницкий", "Лаваш армянский"},
              {"300г", "400г"},
              {}},
             {"Выпечка",
              {25, 95},
              {0, 0},
              {1, 3},
              {"Круассан с шоколадом", "Булочка с маком", "Пирожок с капустой"},
              {"70г", "100г"},
              {}},
         }},
        {"Замороженные продукты",
         {
             {"Пельмени и вареники",
              {150, 520},
              {380, 700},
              {90, 180},
              {"Пельмени Сибирские", "Вареники с картофелем", "Манты"},
              {"450г", "800г", "1кг"},
              {"Пельмени домашние"}},
             {"Мороженое",
              {45, 390},
              {0, 0},
              {180, 365},
              {"Пломбир ванильный", "Эскимо", "Мороженое крем-брюле"},
              {"70г", "450г"},
              {}},
         }},
        {"Рыба и морепродукты",
         {
             {"Рыба",
              {110, 450},
              {250, 1900},
              {5, 30},
              {"Сельдь в масле", "Скумбрия холодного копчения", "Шпроты в масле"},
              {"250г", "300г"},
              {"Сельдь слабосолёная", "Скумбрия горячего копчения", "Форель слабосолёная",
               "Минтай мороженый"}},
             {"Морепродукты",
              {120, 890},
              {0, 0},
              {30, 180},
              {"Креветки варёно-мороженые", "Крабовые палочки", "Кальмар кольца"},
              {"200г", "500г"},
              {}},
         }},
        {"Бытовая химия",
         {
             {"Моющие средства",
              {80, 950},
              {0, 0},
              {0, 0},
              {"Средство для мытья посуды", "Порошок стиральный автомат", "Гель для стирки",
               "Чистящее средство"},
              {"0,5л", "1л", "3кг"},
              {}},
             {"Личная гигиена",
              {40, 450},
              {0, 0},
              {0, 0},
              {"Мыло туалетное", "Шампунь", "Зубная паста", "Гель для душа"},
              {"90г", "250мл", "400мл"},
              {}},
         }},
    };
    // The table holds 25 subgroups, which makes 50 third-level groups in a full tree; the examples
    // in MakeGoods use that number.
    return catalogue;
}

const std::vector<const char*> kDomesticBrands = {
    "Заречье",       "Простор",        "Весна",           "Славянка",
    "Луговое",       "Северное",       "Родные просторы", "Деревенька",
    "Золотой колос", "Волжское",       "Калинка",         "Берёзовая роща",
    "Тихий Дон",     "Сибирский край", "Уральские зори",  "Добрыня",
    "Ясная поляна",  "Хозяюшка",       "Вкусный день",    "Красная горка",
    "Медовый луг",   "Алёнка",         "Купеческое",      "Ока",
    "Сударушка",
};
// Used in place of the domestic list for the second branch of subgroups that have no goods by
// weight. BrandName wraps round at the end of either list, so the lists may differ in length.
const std::vector<const char*> kImportedBrands = {
    "Бергхоф", "Ля Ферм",   "Тоскана", "Нордик", "Альпина", "Гольдберг", "Вестфален",
    "Марсель", "Адриатика", "Балтия",  "Каспия", "Олимп",   "Фьорд",
};
// Indeclinable words that vary the name of a goods item within a brand.
const std::vector<const char*> kVariants = {"",     "ГОСТ", "эконом", "премиум",
                                            "Люкс", "БИО",  "Light",  "Extra"};
// Makes one item name exactly as long as the NAME field.
const char* kLongTail = "пастеризованное, в картонной упаковке с крышкой — для всей семьи, "
                        "хранить при температуре от +2 до +6 °C";
// Width of the NAME column in both WriteGoods and WriteFixture, and the length to which the one
// long name is cut.
constexpr int kNameWidth = 100;
constexpr int kLongNameItem = 5; // the item (0-based, among goods items) with it

// ---------------------------------------------------------------------------
// Goods

struct Goods {
    // One row of goods.dbf, either a group or a goods item. Groups set only the code, the parent
    // and the name and keep the defaults for the rest, so they are written with price 0, shelf
    // life 0 and no unit.
    int kod = 0;
    // Code of the group directly above; 0 for a top-level category.
    int parent = 0;
    bool isElem = false;
    bool measured = false;
    // Kept in whole kopecks so that the sums in MakeGoods and WriteOrders are exact; it is divided
    // by 100 only when written. 0 on a goods item stands for a price not set yet.
    std::int64_t priceKop = 0;
    int shelfDays = 0;
    QString name;
    QString articul;
    // Serves as an index into the table of usual suppliers in WriteSupplierCodes. Groups keep -1
    // and must not be looked up there; the code reaches rows through Catalog::items, which lists
    // goods items only.
    int leaf = -1; // index of the brand group holding the item
};

// The generated goods in memory, shared by the writers of goods, barcodes, supplier codes and
// orders, so that the codes they write refer to existing goods. Items are held as indexes and not
// as pointers, because rows grows, and moves its elements, while it is being filled.
struct Catalog {
    std::vector<Goods> rows; // in file order
    std::vector<int> items;  // indexes of goods items in rows, in file order
    // Groups of all four levels, brand groups included, so that rows.size() equals groups plus
    // items.size().
    int groups = 0;
    int leaves = 0;
    int measured = 0;
};

// Plan of one brand group before any row exists: its position in the catalogue, given as indexes,
// and how many items it will get. MakeGoods needs the whole plan up front to work out the code
// ranges.
struct Leaf {
    int cat, sub, kind, brand; // kind 0: packed or domestic, 1: by weight or imported
    int items = 0;
};

// The same kind number means two different splits: subgroups with goods by weight are divided by
// packing, the others by origin.
QString KindName(const Subgroup& s, int kind) {
    if (!s.weighed.empty()) return kind == 0 ? U("Фасованный товар") : U("Весовой товар");
    return kind == 0 ? U("Отечественные производители") : U("Импорт");
}

// Picks the brand by position, without a random draw. For subgroup 1, kind 0, brand 0 the index is
// 7 of the 25 domestic names; for subgroup 0, kind 1, brand 0 it is 3 of the 13 imported ones.
// Consecutive brands take consecutive names, so they repeat only after a full round, and from then
// on a number tells them apart: brand 25 of the domestic list gets the name of brand 0 followed by
// " 2".
QString BrandName(const Subgroup& s, int subIndex, int kind, int brand) {
    const bool imported = s.weighed.empty() && kind == 1;
    const auto& pool = imported ? kImportedBrands : kDomesticBrands;
    const int n = static_cast<int>(pool.size());
    // Neighbouring subgroups start at different brands.
    const int i = (subIndex * 7 + kind * 3 + brand) % n;
    QString name = U(pool[static_cast<std::size_t>(i)]);
    if (brand >= n) name += QString(" %1").arg(brand / n + 1);
    return name;
}

// Works in three passes: choose the brand groups and share out the items, count groups and
// measured goods to fix the code ranges, then emit the rows depth-first. Each item uses draws from
// one common stream, so a draw added or removed anywhere in the loop changes everything after it.
// With no items asked for, the catalogue stays empty, and barcodes, supplier codes and orders then
// come out without records as well.
Catalog MakeGoods(int itemCount, std::uint64_t seed) {
    Rng rng = Stream(seed, 1);
    Catalog out;
    const auto& cats = Catalogue();
    if (itemCount <= 0) return out;

    // Tree shape: about sqrt(N)/2 items per brand group, at least 4.
    int branches = 0; // third-level groups of the full tree
    // Counts two kinds per subgroup, in line with the loop over k below.
    for (const auto& c : cats)
        branches += 2 * static_cast<int>(c.subgroups.size());
    // For 300 items: sqrt is 17.3, half of that rounds to 9 per brand group, and 34 groups are
    // wanted. With 50 branches one brand per branch is enough. For 100000 items it is 158 per
    // group, 633 groups wanted and 13 brands per branch, 650 places in all.
    const int perLeaf = std::max(4, static_cast<int>(std::lround(std::sqrt(itemCount) / 2.0)));
    // Both divisions round up, so the full tree has at least as many places as there are groups
    // wanted.
    const int wanted = (itemCount + perLeaf - 1) / perLeaf;
    const int brands = std::max(1, (wanted + branches - 1) / branches);
    std::vector<Leaf> full;
    for (int c = 0; c < static_cast<int>(cats.size()); ++c)
        for (int s = 0; s < static_cast<int>(cats[c].subgroups.size()); ++s)
            for (int k = 0; k < 2; ++k)
                for (int b = 0; b < brands; ++b)
                    full.push_back({c, s, k, b});
    // Spread the brand groups in use evenly over the full tree.
    const int leafCount = std::min(static_cast<int>(full.size()), wanted);
    // Takes place j * full / leafCount. As there are no more groups than places, the result grows
    // with each j: no place is taken twice, and the depth-first order of the full tree is kept.
    // With 34 groups on 50 places the first ones are 0, 1, 2, 4, 5, 7. The product is computed in
    // 64 bits.
    std::vector<Leaf> leaves;
    for (int j = 0; j < leafCount; ++j)
        leaves.push_back(full[static_cast<std::size_t>(std::int64_t(j) * std::int64_t(full.size()) /
                                                       leafCount)]);
    // The remainder goes to the first groups, one item each: 300 items in 34 groups give 28 groups
    // of 9 and 6 groups of 8. No group ends up empty, since each was planned for at least four
    // items.
    for (int j = 0; j < leafCount; ++j)
        leaves[static_cast<std::size_t>(j)].items =
            itemCount / leafCount + (j < itemCount % leafCount ? 1 : 0);

    // Count groups and measured goods first: the code ranges depend on them.
    int groupCount = 0, measuredCount = 0;
    // Counts a group whenever the leaf differs from the one before it at some level: a new
    // category brings a subgroup and a kind along with it, hence 3. The conditions have to match
    // newCat, newSub and newKind in the loop that writes the rows; if the two disagreed, the group
    // codes could run into the range of the measured goods.
    for (int j = 0; j < leafCount; ++j) {
        const Leaf& l = leaves[static_cast<std::size_t>(j)];
        const Leaf* p = j > 0 ? &leaves[static_cast<std::size_t>(j - 1)] : nullptr;
        if (!p || p->cat != l.cat)
            groupCount += 3;
        else if (p->sub != l.sub)
            groupCount += 2;
        else if (p->kind != l.kind)
            groupCount += 1;
        groupCount += 1;
        if (l.kind == 1 && !cats[l.cat].subgroups[l.sub].weighed.empty()) measuredCount += l.items;
    }
    constexpr int kMaxWeightCode = 99999; // five digits of the weight barcode
    // First code of the next thousand, plus one: with 80 groups the measured goods start at 1001,
    // with 1200 groups at 2001.
    const int measuredFirst = (groupCount / 1000 + 1) * 1000 + 1;
    // Upper bound for the last measured code, as two neighbouring codes differ by 2 at most. With
    // 100 measured goods starting at 1001 it is 1199, and the piece goods then start at 2001. When
    // the bound is cut to 99999, the piece goods start at 100001, beyond the five digits.
    const int measuredEnd =
        std::min(kMaxWeightCode, measuredFirst + 2 * std::max(0, measuredCount - 1));
    int nextMeasured = measuredFirst;
    // Measured goods still to be given a code; it decides whether the numbering can still afford
    // gaps.
    int measuredLeft = measuredCount;
    int nextPiece = (measuredEnd / 1000 + 1) * 1000 + 1;

    int nextGroup = 1;
    int catKod = 0, subKod = 0, kindKod = 0;
    // Appends a group row and returns its code, to be used as the parent of what follows. Codes
    // are handed out in the order of the rows, which is what puts a parent before its children
    // with a smaller code.
    auto addGroup = [&](const QString& name, int parent) {
        Goods g;
        g.kod = nextGroup++;
        g.parent = parent;
        g.name = name;
        out.rows.push_back(g);
        return g.kod;
    };

    int subIndexBase = 0;
    // Position of each category's first subgroup when the subgroups of all categories are numbered
    // in one run. BrandName needs this number: with the index inside the category alone, every
    // category would begin with the same brands.
    std::vector<int> subIndexOf(cats.size());
    for (std::size_t c = 0; c < cats.size(); ++c) {
        subIndexOf[c] = subIndexBase;
        subIndexBase += static_cast<int>(cats[c].subgroups.size());
    }

    // Walks through the brand groups in tree order and opens only those upper groups that changed
    // since the previous one; catKod, subKod and kindKod hold the branch that is currently open.
    // Branches without a brand group in use are not written.
    for (int j = 0; j < leafCount; ++j) {
        const Leaf& l = leaves[static_cast<std::size_t>(j)];
        const Leaf* p = j > 0 ? &leaves[static_cast<std::size_t>(j - 1)] : nullptr;
        const Category& cat = cats[static_cast<std::size_t>(l.cat)];
        const Subgroup& sub = cat.subgroups[static_cast<std::size_t>(l.sub)];
        const int subIndex = subIndexOf[static_cast<std::size_t>(l.cat)] + l.sub;
        // Each flag includes the one above it. Without that, the step from subgroup 0 of one
        // category to subgroup 0 of the next would not open a new subgroup.
        const bool newCat = !p || p->cat != l.cat;
        const bool newSub = newCat || p->sub != l.sub;
        const bool newKind = newSub || p->kind != l.kind;
        if (newCat) catKod = addGroup(U(cat.name), 0);
        if (newSub) subKod = addGroup(U(sub.name), catKod);
        if (newKind) kindKod = addGroup(KindName(sub, l.kind), subKod);
        const QString brand = BrandName(sub, subIndex, l.kind, l.brand);
        const int leafKod = addGroup(brand, kindKod);
        ++out.leaves;

        // The second kind means goods by weight only where the subgroup has such goods; otherwise
        // it holds imported piece goods.
        const bool weighed = l.kind == 1 && !sub.weighed.empty();
        const auto& bases = weighed ? sub.weighed : sub.packed;
        const int sizeCount = weighed ? 1 : static_cast<int>(sub.sizes.size());
        // Number of different names a brand group can form before numbering is needed: 5 bases, 3
        // sizes and 8 variants make 120 for the milk subgroup.
        const int combos =
            static_cast<int>(bases.size()) * sizeCount * static_cast<int>(kVariants.size());
        for (int i = 0; i < l.items; ++i) {
            Goods g;
            g.isElem = true;
            g.parent = leafKod;
            g.leaf = j;
            // Splits the item number into base, size and variant, with the base changing fastest.
            // For milk, i = 17 gives base 2, size 0 and variant 1: the third name, with the second
            // variant word, in the first size. Each combination comes up once per round, so names
            // within a brand group differ. At i = 120 the round starts again and the name gets
            // "№2".
            const int c = i % combos;
            const int base = c % static_cast<int>(bases.size());
            const int size = (c / static_cast<int>(bases.size())) % sizeCount;
            const int variant = c / (static_cast<int>(bases.size()) * sizeCount);
            QString name = U(bases[static_cast<std::size_t>(base)]);
            if (variant > 0) name += ' ' + U(kVariants[static_cast<std::size_t>(variant)]);
            if (!weighed) name += ' ' + U(sub.sizes[static_cast<std::size_t>(size)]);
            name += U(" «") + brand + U("»");
            if (weighed) name += U(" вес.");
            if (i >= combos) name += U(" №%1").arg(i / combos + 1);
            // The item has not been added to the list yet, so its size is the 0-based number of
            // this item. The tail alone has more than 100 characters, so the cut gives exactly the
            // full width; a shorter tail would no longer guarantee that.
            if (static_cast<int>(out.items.size()) == kLongNameItem)
                name = (name + U(", ") + U(kLongTail)).left(kNameWidth);
            g.name = name;

            // Measured goods keep to five digits; should there ever be more of
            // them than five digits hold, the rest are sold by the piece.
            if (weighed && nextMeasured <= kMaxWeightCode) {
                // The test is made per item and not per group, so a brand group can begin with
                // measured goods and continue with piece goods once the five-digit codes are used
                // up.
                g.measured = true;
                g.kod = nextMeasured;
                --measuredLeft;
                // A gap is allowed only while more than twice as many codes remain above this one
                // as there are measured goods to come. A step of 2 then still leaves a code for
                // each of them; below that limit the numbering goes on without gaps. When there is
                // no room, the percentage is not drawn at all.
                const bool room = kMaxWeightCode - nextMeasured > 2 * measuredLeft;
                nextMeasured += room && rng.Percent(30) ? 2 : 1;
                ++out.measured;
            } else {
                g.kod = nextPiece;
                // Leaves gaps of one or two codes after about three items in ten, so that the
                // codes of piece goods are not a plain sequence either.
                nextPiece += rng.Percent(70) ? 1 : rng.Between(2, 3);
            }

            static const int kEndings[] = {0, 50, 90, 99};
            // Chosen by measured and not by weighed: an item that got no five-digit code is sold
            // by the piece and takes its price from the piece range. Rubles and ending add up in
            // kopecks, so 89 with the third ending gives 8990.
            const int rubles = g.measured ? rng.Between(sub.kgPrice.lo, sub.kgPrice.hi)
                                          : rng.Between(sub.price.lo, sub.price.hi);
            g.priceKop = std::int64_t(rubles) * 100 + kEndings[rng.Below(4)];
            if (rng.Percent(1)) g.priceKop = 0; // price not set yet

            // A subgroup whose range ends at 0 keeps no shelf life; the test comes first, so such
            // goods use no draw here. In the other subgroups about 3 items in 100 are also left at
            // 0.
            g.shelfDays =
                sub.shelf.hi == 0 || rng.Percent(3) ? 0 : rng.Between(sub.shelf.lo, sub.shelf.hi);

            const int a = static_cast<int>(rng.Below(100));
            // Three numbers are set aside per item: item 0 takes 10000..10002, item 1 takes
            // 10003..10005. The serial therefore never repeats, although it is partly random.
            const int serial = 10000 + static_cast<int>(out.items.size()) * 3 + rng.Between(0, 2);
            // About 14 in 100 goods items have no article number, 10 get the Cyrillic form with a
            // slash, and the rest the Latin form. The slash form keeps just the last four digits
            // of the serial, padded with zeros, so in large sets those article numbers can repeat.
            if (a < 14)
                g.articul.clear();
            else if (a < 24)
                g.articul = U("ВК-%1/%2").arg(serial % 10000, 4, 10, QChar('0')).arg(a % 7 + 1);
            else
                g.articul = QString("A-%1").arg(serial);

            // The index is taken before the row is pushed, so it points at the row about to be
            // added.
            out.items.push_back(static_cast<int>(out.rows.size()));
            out.rows.push_back(g);
        }
    }
    out.groups = groupCount;
    return out;
}

// Writes the rows in the order MakeGoods made them, so a reader meets each group before anything
// that refers to it. The result counts groups and goods items together.
int WriteGoods(const QString& path, const Catalog& cat) {
    DbfWriter f(path);
    const int kod = f.Num("KOD", 10, 0);
    const int iselem = f.Num("ISELEM", 1, 0);
    const int parent = f.Num("PARENT", 10, 0);
    const int name = f.Char("NAME", kNameWidth);
    const int price = f.Num("PRICE", 12, 2);
    const int isdiv = f.Num("ISDIV", 1, 0);
    const int educh = f.Char("EDUCH", 10);
    const int srok = f.Num("SROKHRAN", 5, 0);
    const int articul = f.Char("Articul", 40);
    const QString pieceUnit = U("шт"), weightUnit = U("кг");
    for (const Goods& g : cat.rows) {
        f.NewRecord();
        f.Set(kod, g.kod);
        f.Set(iselem, g.isElem ? 1 : 0);
        f.Set(parent, g.parent);
        f.Set(name, g.name);
        f.SetDecimal(price, double(g.priceKop) / 100.0);
        f.Set(isdiv, g.measured ? 1 : 0);
        // Groups get a blank unit; goods items get the unit that goes with their ISDIV flag.
        f.Set(educh, !g.isElem ? QString() : g.measured ? weightUnit : pieceUnit);
        f.Set(srok, g.shelfDays);
        f.Set(articul, g.articul);
    }
    const int n = f.Records();
    f.Close();
    return n;
}

// ---------------------------------------------------------------------------
// Barcodes

QString Ean13(Rng& rng, std::unordered_set<std::uint64_t>& used) {
    // Mostly Russian prefixes, some foreign ones, a few UPC codes written as
    // EAN-13 (leading zero). Never "2": that range belongs to in-store codes
    // and weight barcodes.
    static const int kRussian[] = {460, 461, 462, 463, 464, 465, 466, 467, 468, 469};
    // Three digits are needed for a 13-digit code: prefix times 10^9 plus nine random digits make
    // the 12-digit body.
    static const int kForeign[] = {400, 401, 403, 590, 594, 800, 871, 482, 750, 869, 890};
    // Numbers below 100, so the body padded to 12 digits begins with 0.
    static const int kUpc[] = {3, 7, 12, 30, 41, 50, 70, 81};
    for (;;) {
        const int r = static_cast<int>(rng.Below(100));
        int prefix;
        if (r < 80)
            prefix = kRussian[rng.Below(std::size(kRussian))];
        else if (r < 97)
            prefix = kForeign[rng.Below(std::size(kForeign))];
        else
            prefix = kUpc[rng.Below(std::size(kUpc))];
        // The set holds bodies without the check digit. The digit follows from the body, so unique
        // bodies mean unique barcodes. When a body is already taken, prefix and digits are both
        // drawn afresh.
        const std::uint64_t body = std::uint64_t(prefix) * 1000000000ull + rng.Below(1000000000ull);
        if (!used.insert(body).second) continue;
        char digits[14];
        std::snprintf(digits, sizeof digits, "%012llu", static_cast<unsigned long long>(body));
        int sum = 0;
        // EAN-13 check digit: weights 1 and 3 alternate from the left, and the digit fills the sum
        // up to a multiple of 10. For 460700100102 the sum is 5 + 3 * 16 = 53, which gives 7. The
        // outer modulo covers a sum that is already a multiple: 460700100101 adds up to 50 and
        // gets 0, not 10.
        for (int i = 0; i < 12; ++i)
            sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
        digits[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
        digits[13] = '\0';
        return QString::fromLatin1(digits);
    }
}

// Decides first how many barcodes each piece goods item gets and only then writes, so that the
// records follow the order of goods.dbf. Without piece goods the file has its columns but no
// records, whatever number was asked for.
int WriteBarcodes(const QString& path, const Catalog& cat, int wanted, std::uint64_t seed) {
    Rng rng = Stream(seed, 2);
    std::vector<int> pieces; // indexes into cat.rows
    for (int i : cat.items)
        if (!cat.rows[static_cast<std::size_t>(i)].measured) pieces.push_back(i);
    const int n = static_cast<int>(pieces.size());

    int blanks = 0, shared = 0, regular = 0;
    if (n > 0 && wanted > 0) {
        // Splits the number wanted into blank, shared and regular records: 500 gives 3 blank, 1
        // shared and 496 regular; 300000 gives 1200, 1 and 298799. Below 20 records there are no
        // blanks, and the shared record needs two piece goods and at least one regular barcode to
        // copy.
        blanks = wanted >= 20 ? std::max(3, wanted / 250) : 0;
        shared = n >= 2 && wanted - blanks >= 2 ? 1 : 0;
        regular = wanted - blanks - shared;
    }
    std::vector<int> count(static_cast<std::size_t>(n), 0); // barcodes per piece item
    // With enough barcodes every item gets one before the surplus is scattered at random, so some
    // items end up with several. With too few, a shuffled list of positions picks which items get
    // their single barcode.
    if (regular >= n) {
        std::fill(count.begin(), count.end(), 1);
        for (int i = n; i < regular; ++i)
            ++count[rng.Below(std::uint64_t(n))];
    } else {
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        rng.Shuffle(order);
        for (int i = 0; i < regular; ++i)
            count[static_cast<std::size_t>(order[i])] = 1;
    }
    // Blank records are scattered separately from the barcodes, so they may fall on an item that
    // has no barcode, and several may fall on one item.
    std::vector<int> blanksAfter(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < blanks; ++i)
        ++blanksAfter[rng.Below(std::uint64_t(n))];
    // The pair sharing a barcode: the first piece item that has one and the
    // last piece item.
    int owner = -1, sharer = -1;
    if (shared) {
        // A shared record is planned only when there is at least one regular barcode, so this
        // search finds an owner.
        for (int i = 0; i < n && owner < 0; ++i)
            if (count[static_cast<std::size_t>(i)] > 0) owner = i;
        sharer = n - 1;
        // An item cannot share a barcode with itself, so the shared record is dropped and the file
        // has one record fewer than asked for.
        if (owner == sharer) shared = 0; // only the last item has barcodes
    }

    DbfWriter f(path);
    const int kod = f.Num("KOD", 10, 0);
    const int code = f.Char("SHTRKOD", 20);
    std::unordered_set<std::uint64_t> used;
    used.reserve(static_cast<std::size_t>(regular) * 2);
    QString sharedCode;
    for (int i = 0; i < n; ++i) {
        const int goodsKod = cat.rows[static_cast<std::size_t>(pieces[i])].kod;
        for (int k = 0; k < count[static_cast<std::size_t>(i)]; ++k) {
            const QString ean = Ean13(rng, used);
            // The owner comes before the sharer in the list, so the code is stored here before the
            // sharer's record needs it.
            if (i == owner && k == 0) sharedCode = ean;
            f.NewRecord();
            f.Set(kod, goodsKod);
            f.Set(code, ean);
        }
        if (shared && i == sharer) {
            f.NewRecord();
            f.Set(kod, goodsKod);
            f.Set(code, sharedCode);
        }
        for (int k = 0; k < blanksAfter[static_cast<std::size_t>(i)]; ++k) {
            f.NewRecord();
            f.Set(kod, goodsKod);
            f.Set(code, QString());
        }
    }
    const int records = f.Records();
    f.Close();
    return records;
}

// ---------------------------------------------------------------------------
// Suppliers

const std::vector<const char*> kCompanyWords = {
    "Ромашка",    "Берёзка", "Колос",     "Радуга",   "Весна",    "Заря",
    "Рассвет",    "Нива",    "Урожай",    "Юность",   "Восход",   "Фортуна",
    "Магистраль", "Элита",   "Созвездие", "Альянс",   "Меридиан", "Гармония",
    "Престиж",    "Вектор",  "Партнёр",   "Исток",    "Оазис",    "Династия",
    "Континент",  "Импульс", "Атлант",    "Горизонт", "Купец",    "Самовар",
};
const std::vector<const char*> kCompanyRoots = {
    "Агро", "Север", "Юг",    "Мега", "Торг", "Гранд", "Прод", "Волга", "Сиб",    "Урал",
    "Мир",  "Лидер", "Альфа", "Вита", "Эко",  "Нова",  "Рус",  "Дон",   "Кубань", "Стандарт",
};
const std::vector<const char*> kCompanyEnds = {"продукт", "торг",   "снаб",   "трейд",  "опт",
                                               "пром",    "сервис", "маркет", "импорт", "логистик"};
// Index 0 comes first for the 200 combinations of root and ending, so longer names appear only
// after those are used up.
const std::vector<const char*> kCompanyTails = {"",     " Плюс",  " М",  " СПб",  " Групп",
                                                " и К", " Центр", " Юг", " 2000", " Опт"};
const std::vector<const char*> kSurnames = {
    "Иванов",   "Петров",  "Смирнов", "Кузнецов", "Попов",    "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов",  "Волков",   "Алексеев", "Лебедев",
    "Семёнов",  "Егоров",  "Павлов",  "Козлов",   "Степанов", "Николаев",
};
// First names and patronymics have distinct initials, so that the short
// names ("ИП Иванов А.Б.") stay distinct as well.
const std::vector<const char*> kFirstNames = {"Алексей", "Борис",   "Виктор", "Геннадий",
                                              "Дмитрий", "Евгений", "Иван",   "Константин",
                                              "Леонид",  "Михаил"};
const std::vector<const char*> kPatronymics = {
    "Александрович", "Борисович", "Васильевич",     "Григорьевич", "Дмитриевич",
    "Егорович",      "Игоревич",  "Константинович", "Леонидович",  "Николаевич"};
const std::vector<const char*> kOrderNotes = {
    "пн, чт до 12:00",
    "ежедневно до 15:00",
    "вт, пт до 11:00",
    "по заявке за 2 дня",
    "ср до 10:00",
    "пн–пт до 17:00",
    "сб до 14:00; доставка в вс",
    "заказ по e-mail: zakaz@example.ru",
    "",
};

// Maps a running number to a name without random draws. Numbers 0..29 are the single words. After
// that the root changes fastest, then the ending, then the tail: number 51 becomes 21, that is
// root 1, ending 1, tail 0. The 20 * 10 * 10 combinations last up to number 2029; 2030 starts over
// with "-2" added.
QString CompanyName(int i) {
    const int words = static_cast<int>(kCompanyWords.size());
    if (i < words) return U(kCompanyWords[static_cast<std::size_t>(i)]);
    i -= words;
    const int roots = static_cast<int>(kCompanyRoots.size());
    const int ends = static_cast<int>(kCompanyEnds.size());
    const int tails = static_cast<int>(kCompanyTails.size());
    const int root = i % roots;
    const int end = (i / roots) % ends;
    const int tail = (i / (roots * ends)) % tails;
    const int round = i / (roots * ends * tails);
    QString name = U(kCompanyRoots[static_cast<std::size_t>(root)]) +
                   U(kCompanyEnds[static_cast<std::size_t>(end)]) +
                   U(kCompanyTails[static_cast<std::size_t>(tail)]);
    if (round > 0) name += QString("-%1").arg(round + 1);
    return name;
}

// What the later writers need of a supplier. The position in the vector and the code are different
// things, as codes have gaps; Pair stores the position.
struct Supplier {
    int kod;
};

// Writes the suppliers and returns their codes in file order. WriteSupplierCodes and WriteOrders
// refer to suppliers by position in this list.
std::vector<Supplier> WriteSuppliers(const QString& path, int count, std::uint64_t seed) {
    Rng rng = Stream(seed, 3);
    DbfWriter f(path);
    const int kod = f.Num("KOD", 10, 0);
    const int name = f.Char("NAME", 60);
    const int zak = f.Char("ZAK", 100);
    const int urName = f.Char("UrName", 120);
    const int okpo = f.Char("okpo", 12);

    std::vector<Supplier> out;
    // The name counters run separately from the record number. The three company forms share one
    // counter, so two companies do not get the same name under different legal forms.
    int nextKod = 1, companies = 0, persons = 0;
    for (int i = 0; i < count; ++i) {
        QString shortName, legalName;
        // The first supplier has a fixed form and uses no draw. The others are split at about 70,
        // 15, 10 and 5 in a hundred.
        const int form = i == 0 ? 0 : static_cast<int>(rng.Below(100));
        if (form < 70) {
            const QString n = CompanyName(companies++);
            shortName = U("ООО ") + n;
            legalName = U("Общество с ограниченной ответственностью «") + n + U("»");
        } else if (form < 85) {
            // Surname changes fastest, then the first name every 20 people. Adding p to the index
            // of the patronymic varies it between neighbours, while p / 200 shifts it in each
            // further round, so that 2000 people in a row differ. For p = 23 the indexes are 3, 1
            // and 3; p = 223 has the same surname and first name but patronymic 4.
            const int p = persons++;
            const int sn = static_cast<int>(kSurnames.size());
            const int fn = static_cast<int>(kFirstNames.size());
            const int pn = static_cast<int>(kPatronymics.size());
            QString surname = U(kSurnames[static_cast<std::size_t>(p % sn)]);
            const QString first = U(kFirstNames[static_cast<std::size_t>((p / sn) % fn)]);
            const QString patronymic =
                U(kPatronymics[static_cast<std::size_t>((p / (sn * fn) + p) % pn)]);
            // From the 2001st person on the combinations repeat, and a number added to the surname
            // keeps them apart.
            if (p >= sn * fn * pn) surname += QString("-%1").arg(p / (sn * fn * pn) + 1);
            shortName = U("ИП %1 %2.%3.").arg(surname, first.left(1), patronymic.left(1));
            legalName =
                U("Индивидуальный предприниматель %1 %2 %3").arg(surname, first, patronymic);
        } else if (form < 95) {
            const QString n = CompanyName(companies++);
            shortName = U("АО ") + n;
            legalName = U("Акционерное общество «") + n + U("»");
        } else {
            const QString n = CompanyName(companies++);
            shortName = U("ЗАО ") + n;
            legalName = U("Закрытое акционерное общество «") + n + U("»");
        }
        // Some codes leading with zero, which must survive as text.
        const int registration =
            i == 1 ? static_cast<int>(rng.Below(10000000)) : static_cast<int>(rng.Below(100000000));

        // The second supplier's number is drawn below ten million, so padding to 8 digits is sure
        // to give it a leading zero: 1234567 becomes "01234567". For the others this is left to
        // chance.
        f.NewRecord();
        f.Set(kod, nextKod);
        f.Set(name, shortName);
        f.Set(zak, U(kOrderNotes[rng.Below(kOrderNotes.size())]));
        f.Set(urName, legalName);
        f.Set(okpo, QString("%1").arg(registration, 8, 10, QChar('0')));
        out.push_back({nextKod});
        // About 15 suppliers in 100 are followed by an unused code.
        nextKod += rng.Percent(85) ? 1 : 2;
    }
    f.Close();
    return out;
}

// ---------------------------------------------------------------------------
// Supplier codes and orders

struct Pair {
    // Both members are positions and not codes; the codes are looked up when a record is written.
    // Working with positions lets the writers use plain vectors and build a compact key for each
    // pair.
    int item;     // index into Catalog::items
    int supplier; // index into the supplier list
};

// Chooses distinct pairs of goods and supplier, then numbers them per supplier. The pairs are
// returned because WriteOrders has to know which goods a supplier has a code for.
std::vector<Pair> WriteSupplierCodes(const QString& path, const Catalog& cat,
                                     const std::vector<Supplier>& suppliers, int wanted,
                                     std::uint64_t seed) {
    Rng rng = Stream(seed, 4);
    constexpr int kMaxCode = 99999;
    const int items = static_cast<int>(cat.items.size());
    const int s = static_cast<int>(suppliers.size());
    // A supplier can code each goods item once and has 99999 codes at most. The products are taken
    // in 64 bits: ten million goods and ten million suppliers, both accepted on the command line,
    // would overflow an int. Without goods or suppliers the limit is 0, and the block below with
    // its divisions by s is skipped.
    std::int64_t limit =
        std::min<std::int64_t>(std::int64_t(items) * s, std::int64_t(kMaxCode) * s);
    const int total = static_cast<int>(std::min<std::int64_t>(std::max(0, wanted), limit));

    std::vector<Pair> pairs;
    pairs.reserve(static_cast<std::size_t>(total));
    if (total > 0) {
        // Each brand group has a usual supplier; most of its goods come from it.
        std::vector<int> usual(static_cast<std::size_t>(cat.leaves));
        for (int& u : usual)
            u = static_cast<int>(rng.Below(std::uint64_t(s)));
        // Suppliers already given to each goods item. Without this list a later round could pick
        // the same supplier again and write the pair twice.
        std::vector<std::vector<int>> taken(static_cast<std::size_t>(items));
        std::vector<int> perSupplier(static_cast<std::size_t>(s), 0);
        std::vector<int> order(static_cast<std::size_t>(items));
        // Round r gives goods their (r+1)-th supplier.
        for (int round = 0; static_cast<int>(pairs.size()) < total && round < s; ++round) {
            // Each round goes through the goods in a new random order and adds at most one
            // supplier to each. With 200 codes for 300 goods a single round gives 200 different
            // goods one supplier each; only with more codes than goods do some get a second one.
            std::iota(order.begin(), order.end(), 0);
            rng.Shuffle(order);
            const int take = std::min(items, total - static_cast<int>(pairs.size()));
            for (int k = 0; k < take; ++k) {
                const int item = order[static_cast<std::size_t>(k)];
                const Goods& g = cat.rows[static_cast<std::size_t>(cat.items[item])];
                // In the first round about 70 in 100 goods go to the usual supplier of their brand
                // group, the rest to a random one; later rounds are random throughout.
                int first = round == 0 && rng.Percent(70)
                                ? usual[static_cast<std::size_t>(g.leaf)]
                                : static_cast<int>(rng.Below(std::uint64_t(s)));
                auto& t = taken[static_cast<std::size_t>(item)];
                // Starts at the preferred supplier and moves on to the next, wrapping round, until
                // one has codes left and does not carry the item yet. If no supplier qualifies the
                // item is passed over, so the number of pairs can stay below total; the limit on
                // rounds ends the outer loop in that case.
                for (int probe = 0; probe < s; ++probe) {
                    const int cand = (first + probe) % s;
                    if (perSupplier[static_cast<std::size_t>(cand)] >= kMaxCode) continue;
                    if (std::find(t.begin(), t.end(), cand) != t.end()) continue;
                    t.push_back(cand);
                    ++perSupplier[static_cast<std::size_t>(cand)];
                    pairs.push_back({item, cand});
                    break;
                }
            }
        }
        // Groups the records by goods item in the order of goods.dbf. The stable sort keeps the
        // suppliers of one item in the order they were chosen, so the result does not depend on
        // the library's sorting method.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.item < b.item; });
    }

    // Codes per supplier: base + n * step, within 1..99999. The first two
    // suppliers both count from 1.
    std::vector<int> perSupplier(static_cast<std::size_t>(s), 0);
    for (const Pair& p : pairs)
        ++perSupplier[static_cast<std::size_t>(p.supplier)];
    std::vector<int> next(static_cast<std::size_t>(s)), step(static_cast<std::size_t>(s));
    // Finds a start and a step so that the last code, base + (n - 1) * step, stays within 99999.
    // For n = 30000 a step of 5 or 4 goes too far and 3 fits: 29999 * 3 = 89997, which leaves
    // bases up to 10002, cut to 1000. A step of 1 fits in any case, since no supplier was given
    // more than 99999 goods.
    for (int i = 0; i < s; ++i) {
        const int n = std::max(1, perSupplier[static_cast<std::size_t>(i)]);
        int st = rng.Between(1, 5);
        while (st > 1 && 1 + std::int64_t(n - 1) * st > kMaxCode)
            --st;
        const int room = kMaxCode - (n - 1) * st; // highest possible base
        step[static_cast<std::size_t>(i)] = i < 2 ? 1 : st;
        next[static_cast<std::size_t>(i)] = i < 2 ? 1 : rng.Between(1, std::min(1000, room));
    }

    DbfWriter f(path);
    const int tov = f.Num("TOVKOD", 10, 0);
    const int post = f.Num("POSTKOD", 10, 0);
    const int own = f.Num("POSTTOVKOD", 10, 0);
    for (const Pair& p : pairs) {
        const auto si = static_cast<std::size_t>(p.supplier);
        f.NewRecord();
        f.Set(tov, cat.rows[static_cast<std::size_t>(cat.items[p.item])].kod);
        f.Set(post, suppliers[si].kod);
        // The next code is used up as the records are written, so each supplier's codes rise with
        // the order of the goods: base 40 and step 3 give 40, 43, 46.
        f.Set(own, next[si]);
        next[si] += step[si];
    }
    f.Close();
    return pairs;
}

// Picks most order lines from the pairs that have a supplier code and a few from those that have
// none, then sorts them by supplier. No pair of goods and supplier occurs twice. Returns the
// number of lines written, which can be below the number wanted.
int WriteOrders(const QString& path, const Catalog& cat, const std::vector<Supplier>& suppliers,
                const std::vector<Pair>& codes, int wanted, std::uint64_t seed) {
    Rng rng = Stream(seed, 5);
    const int items = static_cast<int>(cat.items.size());
    const int s = static_cast<int>(suppliers.size());
    // Gives each pair a number of its own, as supplier is below s. It is computed in 64 bits,
    // since the product can exceed an int.
    auto key = [s](int item, int supplier) {
        return std::uint64_t(item) * std::uint64_t(s) + supplier;
    };
    std::unordered_set<std::uint64_t> coded, chosen;
    coded.reserve(codes.size() * 2);
    for (const Pair& p : codes)
        coded.insert(key(p.item, p.supplier));

    const std::int64_t possible = std::int64_t(items) * s;
    const int total = static_cast<int>(std::min<std::int64_t>(std::max(0, wanted), possible));
    // Most lines are for goods the supplier has a code for; some are not.
    int outside = total >= 20 ? std::max(1, total / 100) : 0;
    // For 150 lines and 200 codes: 1 line outside, 149 inside. When there are fewer codes than
    // lines the outside part grows to make up for it: 150 lines with 20 codes give 20 inside and
    // 130 outside.
    const int inside = std::min(total - outside, static_cast<int>(codes.size()));
    outside = total - inside;

    std::vector<Pair> lines;
    lines.reserve(static_cast<std::size_t>(total));
    std::vector<int> order(codes.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the first places of the list are shuffled, as no more are needed. Each step picks from
    // the places not yet used, so no code is taken twice. As inside is at most the number of
    // codes, at least one place is left to pick from.
    for (int i = 0; i < inside; ++i) { // partial shuffle
        const auto j = static_cast<std::size_t>(i) + rng.Below(order.size() - std::size_t(i));
        std::swap(order[static_cast<std::size_t>(i)], order[j]);
        const Pair& p = codes[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        lines.push_back(p);
        chosen.insert(key(p.item, p.supplier));
    }
    // There may be fewer pairs without a code than wanted. With 10 goods, 2 suppliers and all 20
    // pairs coded, 20 lines asked for come out as 19.
    const std::int64_t uncoded = possible - std::int64_t(coded.size());
    outside = static_cast<int>(std::min<std::int64_t>(outside, uncoded));
    // Draws random pairs and drops those that have a code or were already chosen. Where free pairs
    // are rare most draws miss, so the number of tries is limited, to 16000 for 150 lines; the
    // file then has fewer lines.
    for (std::int64_t tries = 0; outside > 0 && tries < 100 * std::int64_t(total) + 1000; ++tries) {
        // The braces fix the order of the two draws, goods first and then supplier; as arguments
        // of a function call they could be evaluated in either order.
        const Pair p{static_cast<int>(rng.Below(std::uint64_t(items))),
                     static_cast<int>(rng.Below(std::uint64_t(s)))};
        const auto k = key(p.item, p.supplier);
        if (coded.count(k) || !chosen.insert(k).second) continue;
        lines.push_back(p);
        --outside;
    }
    // The pairs are all different, so no two lines compare equal and the order is fully determined
    // even without a stable sort.
    std::sort(lines.begin(), lines.end(), [](const Pair& a, const Pair& b) {
        return a.supplier != b.supplier ? a.supplier < b.supplier : a.item < b.item;
    });

    DbfWriter f(path);
    const int post = f.Num("POSTKOD", 10, 0);
    const int tov = f.Num("TOVKOD", 10, 0);
    const int kvo = f.Num("KVO", 12, 3);
    const int price = f.Num("PRICE", 12, 2);
    // Listing 1 twice doubles the chance of goods ordered by the single piece.
    static const int kPacks[] = {1, 1, 6, 10, 12, 20, 24};
    for (const Pair& p : lines) {
        const Goods& g = cat.rows[static_cast<std::size_t>(cat.items[p.item])];
        // Quantities are whole thousandths, matching the three decimals of KVO: measured goods get
        // 0.300 to 25.000 kg, piece goods a whole number of pieces from 1 to 240.
        const int thousandths =
            g.measured ? rng.Between(300, 25000)
                       : 1000 * kPacks[rng.Below(std::size(kPacks))] * rng.Between(1, 10);
        // The purchase price is 60 to 90 percent of the selling price, with any fraction of a
        // kopeck cut off: 8990 at 75 percent gives 6742, written as 67.42. Goods without a price
        // get a random one between 10.00 and 500.00, so no order line has a zero price.
        const std::int64_t kop = g.priceKop > 0 ? g.priceKop * rng.Between(60, 90) / 100
                                                : std::int64_t(rng.Between(1000, 50000));
        f.NewRecord();
        f.Set(post, suppliers[static_cast<std::size_t>(p.supplier)].kod);
        f.Set(tov, g.kod);
        f.SetDecimal(kvo, thousandths / 1000.0);
        f.SetDecimal(price, double(kop) / 100.0);
    }
    const int n = static_cast<int>(lines.size());
    f.Close();
    return n;
}

// ---------------------------------------------------------------------------
// The fixed set: a handful of records written as they stand, for checks that
// enter documents by hand and compare what is unloaded.
//
//   goods     1 "Молочные продукты", 2 "Бакалея" (groups);
//             1001 milk (piece, 89.90), 1002 kefir (piece, 64.50), 1003 cheese
//             (by weight, кг, 780.00), 1004 buckwheat (piece, 112.00, shelf
//             life 365 days: the only one, so that receipts of the others
//             propose no expiry date)
//   barcodes  1001 4607001001010 and 4607001001027, 1002 4607001001041,
//             1004 4607001001058; 1003 only by the weight barcode
//             20 01003 QQQQQ C
//   suppliers 7 "ООО Молзавод", 12 "ИП Петров А.В."
//   codes     supplier 7: 55 kefir, 56 milk; supplier 12: 55 buckwheat
//   orders    supplier 7: milk 10 at 70.00, kefir 6 at 50.00, cheese 20.5 at
//             600.50; supplier 12: buckwheat 30 at 95.00

void WriteFixture(const QDir& dir) {
    {
        // Each block owns one writer, whose destructor closes the file at the closing brace. The
        // columns here repeat those of the generating functions, names, widths and order alike, so
        // a change to a table has to be made in both places.
        DbfWriter f(dir.filePath("goods.dbf"));
        const int kod = f.Num("KOD", 10, 0);
        const int iselem = f.Num("ISELEM", 1, 0);
        const int parent = f.Num("PARENT", 10, 0);
        const int name = f.Char("NAME", kNameWidth);
        const int price = f.Num("PRICE", 12, 2);
        const int isdiv = f.Num("ISDIV", 1, 0);
        const int educh = f.Char("EDUCH", 10);
        const int srok = f.Num("SROKHRAN", 5, 0);
        const int articul = f.Char("Articul", 40);
        struct Row {
            int kod, isElem, parent;
            const char* name;
            double price;
            int isDiv;
            const char* unit;
            int shelf;
            const char* articul;
        };
        // The groups come first, as in the generated file, and the codes are written out by hand
        // because the tables below refer to them.
        const Row rows[] = {
            {1, 0, 0, "Молочные продукты", 0, 0, "", 0, ""},
            {2, 0, 0, "Бакалея", 0, 0, "", 0, ""},
            {1001, 1, 1, "Молоко 3,2% 1л «Заречье»", 89.90, 0, "шт", 0, "A-1001"},
            {1002, 1, 1, "Кефир 1% 900г «Простор»", 64.50, 0, "шт", 0, ""},
            {1003, 1, 1, "Сыр Российский «Луговое» вес.", 780, 1, "кг", 0, "S-1003"},
            {1004, 1, 2, "Гречка ядрица 900г «Добрыня»", 112, 0, "шт", 365, "A-1004"},
        };
        for (const Row& r : rows) {
            f.NewRecord();
            f.Set(kod, r.kod);
            f.Set(iselem, r.isElem);
            f.Set(parent, r.parent);
            f.Set(name, U(r.name));
            f.SetDecimal(price, r.price);
            f.Set(isdiv, r.isDiv);
            f.Set(educh, U(r.unit));
            f.Set(srok, r.shelf);
            f.Set(articul, U(r.articul));
        }
    }
    {
        DbfWriter f(dir.filePath("shtrkod.dbf"));
        const int kod = f.Num("KOD", 10, 0);
        const int code = f.Char("SHTRKOD", 20);
        const std::pair<int, const char*> rows[] = {{1001, "4607001001010"},
                                                    {1001, "4607001001027"},
                                                    {1002, "4607001001041"},
                                                    {1004, "4607001001058"},
                                                    // one barcode on two goods: the choice
                                                    {1003, "4607001001058"}};
        for (const auto& [k, c] : rows) {
            f.NewRecord();
            f.Set(kod, k);
            f.Set(code, U(c));
        }
    }
    {
        DbfWriter f(dir.filePath("postav.dbf"));
        const int kod = f.Num("KOD", 10, 0);
        const int name = f.Char("NAME", 60);
        const int zak = f.Char("ZAK", 100);
        const int urName = f.Char("UrName", 120);
        const int okpo = f.Char("okpo", 12);
        struct Row {
            int kod;
            const char *name, *zak, *urName, *okpo;
        };
        // Both registration numbers begin with zeros, which are kept only because the column is
        // text.
        const Row rows[] = {
            {7, "ООО Молзавод", "Заказ по вторникам",
             "Общество с ограниченной ответственностью «Молзавод»", "01234567"},
            {12, "ИП Петров А.В.", "", "Индивидуальный предприниматель Петров Алексей Викторович",
             "00456789"},
        };
        for (const Row& r : rows) {
            f.NewRecord();
            f.Set(kod, r.kod);
            f.Set(name, U(r.name));
            f.Set(zak, U(r.zak));
            f.Set(urName, U(r.urName));
            f.Set(okpo, U(r.okpo));
        }
    }
    {
        DbfWriter f(dir.filePath("pgoods.dbf"));
        const int tov = f.Num("TOVKOD", 10, 0);
        const int post = f.Num("POSTKOD", 10, 0);
        const int own = f.Num("POSTTOVKOD", 10, 0);
        // Goods code, supplier code, supplier's own code. Number 55 stands under both suppliers
        // for different goods, so a lookup by it alone is ambiguous.
        const int rows[][3] = {{1002, 7, 55}, {1001, 7, 56}, {1004, 12, 55}};
        for (const auto& r : rows) {
            f.NewRecord();
            f.Set(tov, r[0]);
            f.Set(post, r[1]);
            f.Set(own, r[2]);
        }
    }
    {
        DbfWriter f(dir.filePath("zakazi.dbf"));
        const int post = f.Num("POSTKOD", 10, 0);
        const int tov = f.Num("TOVKOD", 10, 0);
        const int kvo = f.Num("KVO", 12, 3);
        const int price = f.Num("PRICE", 12, 2);
        struct Row {
            int post, tov;
            double kvo, price;
        };
        // The cheese, 1003, is ordered from supplier 7 although pgoods.dbf has no supplier code
        // for it, and its quantity is the one that is not a whole number.
        const Row rows[] = {
            {7, 1001, 10, 70}, {7, 1002, 6, 50}, {7, 1003, 20.5, 600.50}, {12, 1004, 30, 95}};
        for (const Row& r : rows) {
            f.NewRecord();
            f.Set(post, r.post);
            f.Set(tov, r.tov);
            f.SetDecimal(kvo, r.kvo);
            f.SetDecimal(price, r.price);
        }
    }
}

// ---------------------------------------------------------------------------
// Command line

struct Options {
    // The defaults are the values of the --demo preset. main overwrites the counts for --large and
    // after that applies those given one by one.
    QString outDir;
    int goods = 300;
    int barcodes = 500;
    int suppliers = 12;
    int supplierCodes = 200;
    int orders = 150;
    std::uint64_t seed = 1;
};

const char* kUsage =
    "usage: gendbf OUTDIR [--demo | --large] [--goods N] [--barcodes N] [--suppliers N]\n"
    "              [--supplier-codes N] [--orders N] [--seed S]\n"
    "       gendbf OUTDIR --fixture\n"
    "Writes goods.dbf, shtrkod.dbf, postav.dbf, pgoods.dbf and zakazi.dbf to OUTDIR.\n"
    "  --demo   300 goods items in a group tree, 500 barcodes, 12 suppliers,\n"
    "           200 supplier codes, 150 order lines (the default)\n"
    "  --large  100000 goods items, 300000 barcodes, 2000 suppliers,\n"
    "           100000 supplier codes, 50000 order lines\n"
    "  --goods counts goods items; the groups come on top. Options given after\n"
    "  or before a preset override it. The same arguments give the same files.\n"
    "  --fixture  six goods records, five barcodes (one on two goods), two suppliers, three "
    "supplier\n"
    "           codes and four order lines, always the same; no other option\n";

// Returns the exit code for main to pass on: 2 with the message and usage on stderr after a wrong
// call, 0 with the usage on stdout when help was asked for.
int Usage(const char* error) {
    if (error) std::fprintf(stderr, "gendbf: %s\n", error);
    std::fputs(kUsage, error ? stderr : stdout);
    return error ? 2 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // The arguments as Qt reads them (on Windows in UTF-16: a folder with
    // Cyrillic letters whole). Qt sets the locale from the environment here.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // shapelib formats numbers with printf: the decimal point must be '.'.
    std::setlocale(LC_NUMERIC, "C");

    Options opt;
    // One option that takes a number, tied to its member of Options. The value is parked here
    // while the arguments are read and copied only after the preset has been applied, which is why
    // the order on the command line does not matter. The given flag is needed because 0 is a valid
    // value.
    struct Count {
        const char* flag;
        int Options::*field;
        bool given = false;
        int value = 0;
    };
    Count counts[] = {{"--goods", &Options::goods},
                      {"--barcodes", &Options::barcodes},
                      {"--suppliers", &Options::suppliers},
                      {"--supplier-codes", &Options::supplierCodes},
                      {"--orders", &Options::orders}};
    bool large = false;
    bool fixture = false;
    int presetOptions = 0; // options that a fixed set cannot take
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "-h" || arg == "--help") return Usage(nullptr);
        if (arg == "--fixture") {
            fixture = true;
            continue;
        }
        // Counts every option other than --fixture and help, presets included. The conflict is
        // checked after the loop, so --fixture is refused beside them in either order.
        if (arg.startsWith("--")) ++presetOptions;
        // If both presets are given, the last one counts.
        if (arg == "--demo") {
            large = false;
            continue;
        }
        if (arg == "--large") {
            large = true;
            continue;
        }
        if (arg.startsWith("--")) {
            if (i + 1 >= args.size())
                return Usage(("missing value for " + arg.toStdString()).c_str());
            // The next argument is taken as the value whatever it looks like, so "--goods --large"
            // fails as a number and does not switch the preset on.
            const QString value = args[++i];
            bool ok = false;
            if (arg == "--seed") {
                // Base 0 follows the C notation: 0x10 is read as 16, and a leading zero means
                // octal, so 010 is 8. The seed goes straight into opt, since no preset changes it.
                opt.seed = value.toULongLong(&ok, 0);
                if (!ok) return Usage("--seed needs a number");
                continue;
            }
            Count* c = std::find_if(std::begin(counts), std::end(counts),
                                    [&](const Count& c) { return arg == c.flag; });
            if (c == std::end(counts))
                return Usage(("unknown option " + arg.toStdString()).c_str());
            const long long n = value.toLongLong(&ok);
            // The upper limit keeps the counts well inside the range of int before the cast below.
            // Negative numbers are refused here, while 0 is allowed and gives a file without
            // records.
            if (!ok || n < 0 || n > 10'000'000)
                return Usage((arg.toStdString() + " needs a number from 0 to 10000000").c_str());
            c->given = true;
            c->value = static_cast<int>(n);
            continue;
        }
        if (!opt.outDir.isEmpty()) return Usage("more than one output folder");
        opt.outDir = arg;
    }
    if (opt.outDir.isEmpty()) return Usage("no output folder");
    if (fixture && presetOptions > 0) return Usage("--fixture takes no other option");
    if (large) {
        opt.goods = 100000;
        opt.barcodes = 300000;
        opt.suppliers = 2000;
        opt.supplierCodes = 100000;
        opt.orders = 50000;
    }
    // Runs after the preset, so "--large --goods 500" keeps the other large counts and takes 500
    // goods.
    for (const Count& c : counts)
        if (c.given) opt.*(c.field) = c.value;

    const QDir dir(opt.outDir);
    // Creates missing parent folders as well and succeeds when the folder already exists; files of
    // the same names in it are replaced.
    if (!QDir().mkpath(opt.outDir)) {
        std::fprintf(stderr, "gendbf: cannot create %s\n", qPrintable(opt.outDir));
        return 1;
    }
    try {
        if (fixture) {
            WriteFixture(dir);
            std::printf("goods.dbf 6, shtrkod.dbf 4, postav.dbf 2, pgoods.dbf 3, zakazi.dbf 4 "
                        "in %s\n",
                        qPrintable(opt.outDir));
            return 0;
        }
        // The order follows the data: goods first, as barcodes, supplier codes and orders refer to
        // them; suppliers before supplier codes, and these before the orders, which use both.
        const Catalog cat = MakeGoods(opt.goods, opt.seed);
        const int goodsRows = WriteGoods(dir.filePath("goods.dbf"), cat);
        const int barcodeRows =
            WriteBarcodes(dir.filePath("shtrkod.dbf"), cat, opt.barcodes, opt.seed);
        const auto suppliers = WriteSuppliers(dir.filePath("postav.dbf"), opt.suppliers, opt.seed);
        const auto codes = WriteSupplierCodes(dir.filePath("pgoods.dbf"), cat, suppliers,
                                              opt.supplierCodes, opt.seed);
        const int orderRows =
            WriteOrders(dir.filePath("zakazi.dbf"), cat, suppliers, codes, opt.orders, opt.seed);
        std::printf("goods.dbf %d (%d groups, %d items, %d measured), shtrkod.dbf %d, "
                    "postav.dbf %d, pgoods.dbf %d, zakazi.dbf %d in %s\n",
                    goodsRows, cat.groups, static_cast<int>(cat.items.size()), cat.measured,
                    barcodeRows, static_cast<int>(suppliers.size()), static_cast<int>(codes.size()),
                    orderRows, qPrintable(opt.outDir));
    } catch (const std::exception& e) {
        // A failure in any writer ends up here. The file being written has been closed by its
        // destructor during unwinding; files finished earlier stay in the folder.
        std::fprintf(stderr, "gendbf: %s\n", e.what());
        return 1;
    }
    return 0;
}
