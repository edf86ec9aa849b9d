#pragma once
// The view tests' way through a failed write on close: the retry is
// cancelled, the list is saved in another file, and the view closes.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Forms.h"
#include "platform/ui/ScriptedPrompts.h"

namespace curtailmenttest {

template <class View>
void SaveElsewhereOnClose(ui::ScriptedPrompts& prompts, View*& view, const std::string& elsewhere) {
    prompts.answerMsgBox(ui::mb::Cancel);
    prompts.answerMsgBox(ui::mb::Yes);
    prompts.answerFiles({elsewhere});
    EXPECT_TRUE(ui::Unload(view));
    view = nullptr;
    EXPECT_EQ(prompts.pendingAnswers(), 0u);
}

}  // namespace curtailmenttest
