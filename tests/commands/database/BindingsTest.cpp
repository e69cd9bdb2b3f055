// The command table binds every database command of these families; without a page a
// bound command does nothing and reports nothing.
#include "actions/CommandTable.h"
#include "runtime/ErrorRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseCommandBindings, EveryCodeIsBound)
{
    const CommandFunction notBuilt = CmdNotBuilt;
    for (int code : {6, 7, 8, 9, 10, 11, 12, 13, 20, 22, 41, 44, 59, 82, 118, 136, 159, 231, 300, 301, 330, 331, 332,
                     431, 479, 480, 490}) {
        SCOPED_TRACE(code);
        const CommandEntry* entry = FindCommandEntry(code);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->owner, 8);
        ASSERT_NE(entry->function, nullptr);
        EXPECT_NE(entry->function, notBuilt);
        EXPECT_EQ(CallCommand(*entry, nullptr, CommandArgs{}, CommandCallFor(entry->rule, -2, nullptr, nullptr)), 0);
    }
}

}  // namespace
