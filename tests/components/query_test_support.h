// What the query tests share: the component fixture with "items" filled,
// and queries on "db" of session "Work".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/tessil_query.h"
#include "tests/components/component_test_support.h"

namespace tessil {

class QueryTest : public ComponentTest {
 protected:
  static constexpr int kItemCount = 40;

  void SetUp() override {
    ComponentTest::SetUp();
    CreateItems(SampleItems(kItemCount));
  }
  void TearDown() override {
    queries.clear();
    ComponentTest::TearDown();
  }

  // A new closed query on "db" holding `sql`.
  TTESSILQuery& NewQuery(const std::string& sql = {}) {
    queries.push_back(std::make_unique<TTESSILQuery>());
    TTESSILQuery& query = *queries.back();
    query.SetSessionName("Work");
    query.SetDatabaseName("db");
    if (!sql.empty()) query.SQL().SetText(sql);
    return query;
  }

  // The message `action` raises; empty when it raises nothing.
  template <typename TAction>
  static std::string ErrorOf(TAction&& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  std::vector<std::unique_ptr<TTESSILQuery>> queries;
};

}  // namespace tessil
