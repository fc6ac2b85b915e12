#pragma once
// A private folder under the temporary folder for tests that touch files, removed with
// everything in it.
#include <string>

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string operator/(const std::string& name) const;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};
