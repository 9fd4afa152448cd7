// A headless status bar: panels with text and width, or one simple text.
#pragma once

#include "widgets/Controls.h"

namespace zemfa {

struct TStatusPanel {
    String Text;
    int32_t Width = 50;
};

class TStatusBar : public TSimControl {
public:
    explicit TStatusBar(TComponent* AOwner);

    int32_t PanelCount() const { return static_cast<int32_t>(FPanels.size()); }
    TStatusPanel& Panel(int32_t Index);
    const TStatusPanel& Panel(int32_t Index) const;
    TStatusPanel& AddPanel(const String& Text = {}, int32_t Width = 50);
    void DeletePanel(int32_t Index);
    void ClearPanels() { FPanels.clear(); }

    // With SimplePanel the bar shows SimpleText instead of the panels.
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value) { FSimplePanel = Value; }
    const String& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const String& Value) { FSimpleText = Value; }

    // What the bar shows: the simple text, or the panels' texts joined by " | ".
    String DisplayText() const;

private:
    std::vector<TStatusPanel> FPanels;
    bool FSimplePanel = false;
    String FSimpleText;
};

} // namespace zemfa
