/*
 * Cuts a parameter text into lines in one pass over its characters.
 */
#include "clientapi/JexText.h"

namespace zemfa {

std::vector<String> SplitParamLines(const String& Text) {
    std::vector<String> Lines;
    String Piece;
    char Quote = 0;
    for (const char C : Text) {
        // Inside quotes only the same quote character ends the quoted part, so 'a;b"c' stays one
        // piece, quotes included.
        if (Quote != 0) {
            if (C == Quote) Quote = 0;
            Piece += C;
        } else if (C == '\'' || C == '"') {
            Quote = C;
            Piece += C;
        } else if (C == ';' || C == '\r' || C == '\n') {
            if (!Piece.empty()) Lines.push_back(Piece);
            Piece.clear();
        } else {
            Piece += C;
        }
    }
    if (!Piece.empty()) Lines.push_back(Piece);
    return Lines;
}

} // namespace zemfa
