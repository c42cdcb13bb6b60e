#pragma once

#include <string>

namespace calvora::services::update {

// What the update offer asks of the update component.
class WebUpdateComponent {
public:
    virtual ~WebUpdateComponent() = default;

    virtual void setURL(const std::string& url) = 0;
    // True when the control file at URL is signed by the trusted key and offers a version newer
    // than the running one; false otherwise, also when the server cannot be reached. The
    // current folder becomes the program folder first when toProgramFolder is set.
    virtual bool queryNewVersion(bool toProgramFolder) = 0;
    // Whether the last query had a valid answer from the server: false when the control file
    // or its signature could not be fetched, or were not valid.
    virtual bool lastQueryAnswered() const = 0;
    // The offered version's designation after a query ("newversion" of the control file).
    virtual std::string newVersionText() const = 0;
    // Downloads, checks and installs what the last query offered.
    virtual void updateRun(bool toProgramFolder) = 0;
};

}  // namespace calvora::services::update
