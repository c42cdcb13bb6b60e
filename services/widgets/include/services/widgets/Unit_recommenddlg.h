#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "services/links/outside_links.h"
#include "settings/language_manager.h"
#include "settings/widgets/TDKLanguageController.h"

namespace calvora::services::widgets {

// The small window that presents the maker's other product; stays on top, not modal.
class TfrmRecommendDlg final : public QDialog {
public:
    // languageIndex gives the main window's language box index at the time of a click.
    TfrmRecommendDlg(settings::LanguageManager& languages, links::OutsideLinks& links,
                     std::function<int()> languageIndex, QWidget* parent = nullptr);
    ~TfrmRecommendDlg() override;

    void Image3Click();
    void btnCloseClick();

private:
    links::OutsideLinks& m_links;
    std::function<int()> m_languageIndex;
    std::unique_ptr<settings::widgets::TDKLanguageController> m_languageController;
};

}  // namespace calvora::services::widgets
