/*
 * Raises engine errors by code and checks that they arrive as database errors carrying the code,
 * the formatted message and the context they were raised with. A second test checks the limit on
 * the message length.
 */
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/core/DataEngine.h"

namespace {

TEST(ZDBEngineError, ArrivesAsADatabaseErrorWithItsContext) {
  struct Case {
    Word code;
    TEngineErrorContext context;
    const char* message;
  };
  const std::vector<Case> cases = {
      {11276, {.Server = "127.0.0.1"},
       "ZDB Engine Error # 11276 The connection to the database server at '127.0.0.1' has been lost"},
      {1, {}, "ZDB Engine Error # 1 An unknown error occurred"},
      {10051, {.Table = "T", .Message = "bad token", .Line = 2, .Column = 9},
       "ZDB Engine Error # 10051 Filter error for the table 'T' - bad token at line 2, column 9"},
  };
  for (const Case& c : cases) {
    try {
      Engine()->RaiseError(c.code, c.context);
    } catch (const EDatabaseError& caught) {
      const auto* e = dynamic_cast<const EZDBEngineError*>(&caught);
      ASSERT_NE(e, nullptr) << c.code;
      EXPECT_EQ(e->Message(), c.message);
      EXPECT_EQ(e->EngineErrorCode, c.code);
      EXPECT_EQ(e->ContextServer, c.context.Server);
      EXPECT_EQ(e->ContextTable, c.context.Table);
      EXPECT_EQ(e->ContextMessage, c.context.Message);
      EXPECT_EQ(e->ContextLine, c.context.Line);
      EXPECT_EQ(e->ContextColumn, c.context.Column);
    }
  }
}

TEST(ZDBEngineError, TheEngineTextIsCutAt254) {
  try {
    // Two texts of 200 characters already exceed the limit. Only the engine's text is cut, so the
    // whole message has the 25 characters of the prefix plus 254, or 279.
    Engine()->RaiseError(10051, TEngineErrorContext{.Table = String(200, 't'), .Message = String(200, 'm')});
  } catch (const EZDBEngineError& e) {
    const String prefix = "ZDB Engine Error # 10051 ";
    EXPECT_EQ(e.Message().size(), prefix.size() + 254);
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
  }
}

}  // namespace
