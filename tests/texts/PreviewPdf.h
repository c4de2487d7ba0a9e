#pragma once
// Answers the report-template preview the way a user saves its pages as PDF: the file dialog gets
// AFile, no viewer is started, then the window closes.
#include <QDialog>
#include <functional>

#include "tests/support/ScriptedPrompter.h"
#include "texts/fKLPreviewFR.h"

namespace test {

inline std::function<int(QDialog&)> previewToPdf(ScriptedPrompter& prompter, const QString& AFile,
                                                 bool* AShown = nullptr) {
  return [&prompter, AFile, AShown](QDialog& d) {
    auto& w = dynamic_cast<TfrmPreviewFR&>(d);
    auto options = w.outputOptions();
    options.openPdf = false;
    w.setOutputOptions(options);
    prompter.file(AFile);
    EXPECT_TRUE(w.savePdf());
    if (AShown) *AShown = true;
    return int(QDialog::Rejected);
  };
}

}  // namespace test
