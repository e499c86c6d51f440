#include "fetch/save_file.h"

#include <utility>

#include "core/download_item.h"
#include "core/session.h"
#include "links/local_path.h"
#include "platform/paths.h"
#include "settings/messages.h"

bool ReplaceFileContents(const std::filesystem::path& target, const std::string& data) {
  OutputFile file(std::string(), PathToUtf8(target), true);
  return file.Write(data.data(), data.size()) && file.Commit();
}

StepResult SaveFile(const CDownloadItem& item, const CSession& session, const std::string& folder,
                    const std::string& path, std::string& body, OutputFile* spilled) {
  (void)item;    // the entry is ended by the pipeline with what this gives
  (void)folder;  // the path holds it; the folders on the way are made as the file is
  bool written = false;
  std::string reason;
  try {
    const std::string data = std::move(body);
    body = std::string();
    if (spilled && spilled->Active()) {
      written = spilled->Commit();
      reason = spilled->Reason();
    } else {
      // Made and committed here, with no other file between: the worker's kept folder will do.
      OutputFile file(spilled ? spilled->Base() : DownloadFolder(session), path, true,
                      spilled ? spilled->Faults() : nullptr);
      written = file.Write(data.data(), data.size()) && file.Commit();
      reason = file.Reason();
    }
  } catch (...) {
    written = false;  // a path the file system library refuses, or no memory for it
    if (reason.empty()) reason = path;
  }
  if (!written) return Outcome{ItemFailed, IDS_WRITE_FAILED, std::move(reason)};
  return StepResult::Pass();
}

StepResult NameSavedPage(const CDownloadItem& item, CSession& session, std::string& folder,
                         std::string& path, WrittenFileClaim& claim, OutputFile& spilled) {
  if (!NeedsHtmlExtension(item, session, path)) return StepResult::Pass();
  CSession::Guard lock(session.m_csSession);
  const std::string firstFolder = folder;
  if (StepResult mapped = MakeHtmlPagePath(item, session, folder, path, claim); !mapped) {
    return mapped;
  }
  if (spilled.Active() && folder != firstFolder) {
    // The length rule put the longer name into another folder, but the body already stands in
    // the first one: the first name stays.
    return MakeLocalPath(item, session, folder, path, claim);
  }
  spilled.SetName(path.substr(folder.size()));
  return StepResult::Pass();
}
