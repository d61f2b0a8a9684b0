#pragma once

#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/Label.h"
#include "platform/controls/Slider.h"

namespace viewer {

// The options dialog: the rendering resolution of the next comparisons, stored as the
// "Resolution" setting. Modeless and without owner; each one stores its own slider on
// "OK", so of several open dialogs the last "OK" wins.
class frmViewOptions : public controls::Form {
    Q_OBJECT
public:
    frmViewOptions();
    ~frmViewOptions() override;

    // The localized caption and texts, and the locale's fonts.
    void InitOptionStrings();

    controls::Label* lblRes = nullptr;
    controls::Label* lblLow = nullptr;
    controls::Label* lblHigh = nullptr;
    controls::Slider* ResolutionSlider = nullptr;
    controls::CommandButton* cmdViewOptionsOK = nullptr;
    controls::CommandButton* cmdViewOptionsCancel = nullptr;

protected:
    void Form_Load() override;

private:
    void cmdViewOptionsOK_Click();
    void cmdViewOptionsCancel_Click();
};

} // namespace viewer
