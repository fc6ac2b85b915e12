/*
 * Keeps the registered help viewers and passes help requests to them. Keyword and contents
 * requests gather offers from the viewers and let the selector choose when there are several;
 * topic and context requests go to the first viewer, in order of registration, that accepts.
 */
#include "HelpIntf.h"

#include <algorithm>

IWinHelpTester* WinHelpTester = nullptr;

THelpManager& HelpSystem() {
  static THelpManager manager;
  return manager;
}

Integer THelpManager::RegisterViewer(ICustomHelpViewer* Viewer) {
  FViewers.push_back({FNextCookie, Viewer});
  return FNextCookie++;
}

bool THelpManager::UnregisterViewer(Integer Cookie) {
  // Cookies come from a rising counter, so one that was unregistered does not match a later
  // viewer.
  auto it = std::find_if(FViewers.begin(), FViewers.end(), [&](const Entry& e) { return e.Cookie == Cookie; });
  if (it == FViewers.end()) return false;
  FViewers.erase(it);
  return true;
}

bool THelpManager::ShowHelp(const String& Keyword, const String& HelpFileName) {
  // Every viewer's strings in one list, each remembering its viewer.
  TStringList strings;
  std::vector<ICustomHelpViewer*> owners;
  // Works on a copy, so a viewer may register or unregister during its calls without upsetting the
  // loop.
  for (const Entry& e : std::vector<Entry>(FViewers)) {
    if (e.Viewer->UnderstandsKeyword(Keyword) <= 0) continue;
    TStringList mine;
    e.Viewer->GetHelpStrings(Keyword, &mine);
    for (Integer i = 0; i < mine.GetCount(); ++i) {
      strings.Add(mine[i]);
      // Keeps owners parallel to strings: two strings from one viewer and one from the next give
      // three owners, and pick 2 reaches the second viewer.
      owners.push_back(e.Viewer);
    }
  }
  if (owners.empty()) return false;
  Integer pick = 0;
  if (owners.size() > 1 && FSelector) pick = FSelector->SelectKeyword(&strings);
  // A selector answers -1 to decline, which counts as not shown.
  if (pick < 0 || pick >= static_cast<Integer>(owners.size())) return false;
  owners[static_cast<size_t>(pick)]->ShowHelp(strings[pick]);
  return true;
}

bool THelpManager::ShowTopicHelp(const String& Topic, const String& HelpFileName) {
  for (const Entry& e : std::vector<Entry>(FViewers))
    if (e.Viewer->UnderstandsTopic(Topic)) {
      e.Viewer->DisplayTopic(Topic);
      return true;
    }
  return false;
}

bool THelpManager::ShowContextHelp(Integer ContextID, const String& HelpFileName) {
  for (const Entry& e : std::vector<Entry>(FViewers))
    if (e.Viewer->UnderstandsContext(ContextID, HelpFileName)) {
      e.Viewer->DisplayHelpByContext(ContextID, HelpFileName);
      return true;
    }
  return false;
}

bool THelpManager::ShowTableOfContents() {
  TStringList names;
  std::vector<ICustomHelpViewer*> owners;
  for (const Entry& e : FViewers)
    if (e.Viewer->CanShowTableOfContents()) {
      names.Add(e.Viewer->GetViewerName());
      owners.push_back(e.Viewer);
    }
  if (owners.empty()) return false;
  Integer pick = 0;
  // Without a selector, or with a single candidate, the first viewer is used.
  if (owners.size() > 1 && FSelector) pick = FSelector->TableOfContents(&names);
  if (pick < 0 || pick >= static_cast<Integer>(owners.size())) return false;
  owners[static_cast<size_t>(pick)]->ShowTableOfContents();
  return true;
}
