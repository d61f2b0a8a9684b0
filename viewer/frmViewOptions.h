#pragma once

#include "ComparisonOptions.h"

#include "platform/controls/CheckBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/Label.h"
#include "platform/controls/Slider.h"

namespace viewer {

// The options dialog: the rendering resolution of the next comparisons, stored as the
// "Resolution" setting. Modeless and without owner; each one stores its own slider on
// "OK", so of several open dialogs the last "OK" wins.
//
// Beyond the design, below its slider: the options of the viewer's own comparisons
// (align, tolerance, the ignore areas drawn over the panes, which Clear forgets), stored
// on "OK" with the resolution as "Align", "Tolerance" and "IgnoreAreas".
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
    controls::CheckBox* chkAlign = nullptr;
    controls::Label* lblTolerance = nullptr;
    controls::Slider* ToleranceSlider = nullptr; // 0..5 pixels
    controls::Label* lblToleranceValue = nullptr;
    controls::Label* lblIgnoreAreas = nullptr;
    controls::CommandButton* cmdClearIgnore = nullptr;

    // The comparison options as the dialog shows them (stored on "OK").
    ComparisonOptions Options() const;

signals:
    // "OK" stored the options.
    void optionsSaved();

protected:
    void Form_Load() override;

private:
    void cmdViewOptionsOK_Click();
    void cmdViewOptionsCancel_Click();
    void showToleranceValue();
    void showIgnoreAreas();
    std::vector<std::array<double, 4>> ignoreAreas_;
};

} // namespace viewer
