/*
 * Keeps the character sets in a table whose row position is the id, so that a lookup is one index
 * step instead of a search. Gaps in the numbering are filled with placeholder rows, because
 * dropping one would shift each later row. The lookup checks the range, then the row's own id, and
 * then picks one of the two code page columns, which differ for ids 8, 39, 58, 59 and 64.
 */
#include "client/CharSetMap.h"

namespace zemfa {

namespace {
// The row keeps the id it stands for, so it passes the id check of the lookup: id 7 gives true
// with code page 0, not false.
constexpr TCharsetMap Unknown(uint16_t Id) {
    return {Id, "Unknown", 0, 0, 0};
}
} // namespace

// SJIS_0208 is Shift-JIS, code page 932 (20932 is EUC-JP, the set of id 6).
const std::array<TCharsetMap, CharSetMapSize> CharSetMap = {{
    {0, "NONE", 1, 0, 0},
    {1, "OCTETS", 1, 0, 0},
    {2, "ASCII", 1, 20127, 20127},
    {3, "UNICODE_FSS", 3, 65001, 65001},
    {4, "UTF8", 4, 65001, 65001},
    {5, "SJIS_0208", 2, 932, 932},
    {6, "EUCJ_0208", 2, 20932, 20932},
    Unknown(7),
    {8, "Unknown", 0, 0, 65001},
    {9, "DOS737", 1, 737, 737},
    {10, "DOS437", 1, 437, 437},
    {11, "DOS850", 1, 850, 850},
    {12, "DOS865", 1, 865, 865},
    {13, "DOS860", 1, 860, 860},
    {14, "DOS863", 1, 863, 863},
    {15, "DOS775", 1, 775, 775},
    {16, "DOS858", 1, 858, 858},
    {17, "DOS862", 1, 862, 862},
    {18, "DOS864", 1, 864, 864},
    {19, "NEXT", 1, 0, 0},
    Unknown(20),
    {21, "ISO8859_1", 1, 28591, 28591},
    {22, "ISO8859_2", 1, 28592, 28592},
    {23, "ISO8859_3", 1, 28593, 28593},
    Unknown(24),
    Unknown(25),
    Unknown(26),
    Unknown(27),
    Unknown(28),
    Unknown(29),
    Unknown(30),
    Unknown(31),
    Unknown(32),
    Unknown(33),
    {34, "ISO8859_4", 1, 28594, 28594},
    {35, "ISO8859_5", 1, 28595, 28595},
    {36, "ISO8859_6", 1, 28596, 28596},
    {37, "ISO8859_7", 1, 28597, 28597},
    {38, "ISO8859_8", 1, 28598, 28598},
    {39, "ISO8859_9", 1, 28599, 28605},
    {40, "ISO8859_13", 1, 28603, 28603},
    Unknown(41),
    Unknown(42),
    Unknown(43),
    {44, "KSC_5601", 2, 949, 949},
    {45, "DOS852", 1, 852, 852},
    {46, "DOS857", 1, 857, 857},
    {47, "DOS861", 1, 861, 861},
    {48, "DOS866", 1, 866, 866},
    {49, "DOS869", 1, 869, 869},
    {50, "CYRL", 1, 1251, 1251},
    {51, "WIN1250", 1, 1250, 1250},
    {52, "WIN1251", 1, 1251, 1251},
    {53, "WIN1252", 1, 1252, 1252},
    {54, "WIN1253", 1, 1253, 1253},
    {55, "WIN1254", 1, 1254, 1254},
    {56, "BIG_5", 2, 950, 950},
    {57, "GB_2312", 2, 936, 936},
    {58, "WIN1255", 1, 1255, 20866},
    {59, "WIN1256", 1, 1256, 65001},
    {60, "WIN1257", 1, 1257, 1257},
    Unknown(61),
    Unknown(62),
    {63, "KOI8R", 1, 20866, 20866},
    {64, "KOI8U", 1, 21866, 65001},
    {65, "WIN1258", 1, 1258, 1258},
    {66, "TIS620", 1, 874, 874},
    {67, "GBK", 2, 936, 936},
    {68, "CP943C", 2, 943, 943},
    {69, "GB18030", 4, 54936, 54936},
    {70, "BASE64 ", 1, 0, 0},
}};

bool CharSetIDToCodePage(int32_t CharsetID, uint16_t& CodePage, bool FBServer) {
    // The range is tested on the signed value, since a negative id would turn into a huge index in
    // the cast below.
    if (CharsetID < 0 || CharsetID >= CharSetMapSize) return false;
    const TCharsetMap& Row = CharSetMap[static_cast<size_t>(CharsetID)];
    // A row out of position fails here instead of handing out the code page of another set.
    if (Row.CharsetID != CharsetID) return false;
    // Id 59 gives 1256 for a Firebird server and 65001 for an InterBase one.
    CodePage = FBServer ? Row.FBCodePage : Row.InterBaseCodePage;
    return true;
}

} // namespace zemfa
