// Tolvane's inputs as plain fields, for code that needs a SenderView without the window: the
// settings file and the fuzz targets. Setting a value runs no handler.
#pragma once

#include <map>
#include <string>

#include "sender/core/sender_view.h"

namespace testsupport {

class PlainSenderView : public tolvane::SenderView {
public:
    std::string text(tolvane::Edit edit) const override {
        const auto it = texts.find(edit);
        return it == texts.end() ? std::string() : it->second;
    }
    void setText(tolvane::Edit edit, const std::string& text) override { texts[edit] = text; }
    bool checked(tolvane::Box box) const override {
        const auto it = boxes.find(box);
        return it != boxes.end() && it->second;
    }
    void setChecked(tolvane::Box box, bool checked) override { boxes[box] = checked; }
    std::string caption(tolvane::ReportLabel label) const override {
        const auto it = captions.find(label);
        return it == captions.end() ? std::string() : it->second;
    }
    void setCaption(tolvane::ReportLabel label, const std::string& text) override {
        captions[label] = text;
    }
    void appendLog(const std::string& entry) override { log += entry + "\n"; }
    void focusSendButton() override {}

    std::map<tolvane::Edit, std::string> texts;
    std::map<tolvane::Box, bool> boxes;
    std::map<tolvane::ReportLabel, std::string> captions;
    std::string log;
};

}  // namespace testsupport
