/*
 * Stores status panels by index and builds the one line of text the bar shows.
 */
#include "widgets/StatusBar.h"

namespace zemfa {

TStatusBar::TStatusBar(TComponent* AOwner) : TSimControl(AOwner) {
    SetBounds(0, 0, 200, 19);
}

TStatusPanel& TStatusBar::Panel(int32_t Index) {
    if (Index < 0 || Index >= PanelCount()) throw EListError(Format(SListIndexError, {Index}));
    return FPanels[static_cast<size_t>(Index)];
}

const TStatusPanel& TStatusBar::Panel(int32_t Index) const {
    if (Index < 0 || Index >= PanelCount()) throw EListError(Format(SListIndexError, {Index}));
    return FPanels[static_cast<size_t>(Index)];
}

// Use the reference before panels are added or deleted again, as the vector may move them.
TStatusPanel& TStatusBar::AddPanel(const String& Text, int32_t Width) {
    FPanels.push_back(TStatusPanel{Text, Width});
    return FPanels.back();
}

void TStatusBar::DeletePanel(int32_t Index) {
    // Called for its range check: erase with a bad index would be undefined.
    Panel(Index);
    FPanels.erase(FPanels.begin() + Index);
}

String TStatusBar::DisplayText() const {
    if (FSimplePanel) return FSimpleText;
    String Text;
    for (size_t I = 0; I < FPanels.size(); ++I) {
        // No separator goes before the first panel: "Ready" and "Ln 4" give "Ready | Ln 4".
        if (I > 0) Text += " | ";
        Text += FPanels[I].Text;
    }
    return Text;
}

} // namespace zemfa
