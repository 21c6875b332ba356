// A front end for tests: records every notice, report and error line, and answers the prompts
// from scripted queues (replace answers, passwords, next-volume names). An exhausted queue gives
// the cautious answer: keep the file, no password, cancel the volume; a password that failed is
// not asked for again. The answers of exhausted queues can be set (volumeUnanswered,
// passwordAgainUnanswered) to stand for a front end that cannot ask or a cancelled prompt.
// Every text is UTF-8, as the seam hands it over.
#ifndef KEX_TESTS_SUPPORT_RECORDING_FRONT_END_H
#define KEX_TESTS_SUPPORT_RECORDING_FRONT_END_H

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "run/front_end.h"
#include "support/seam_format.h"

class RecordingFrontEnd : public FrontEnd {
 public:
  // SetFrontEnd hands back the one it replaces, and the destructor restores it. Nested recorders
  // must therefore end in reverse order.
  RecordingFrontEnd() : previous(SetFrontEnd(this)) {}
  ~RecordingFrontEnd() override { SetFrontEnd(previous); }

  bool AnnounceFile(const char* name, bool skipping) override {
    (skipping ? skipped : announced).push_back(name);
    return !stopAtNextFile;
  }
  void UpdateProgress(uint64_t size, uint64_t position, uint64_t, uint64_t) override {
    progress.push_back({size, position});
  }
  void AnnounceVolume(char, const char* volumeName) override { volumes.push_back(volumeName); }
  int AskNextVolume(char* name) override {
    volumePrompts.push_back(name);
    if (nextVolumeAnswers.empty()) return volumeUnanswered;
    std::snprintf(name, kUtf8NameSize, "%s", nextVolumeAnswers.front().c_str());
    nextVolumeAnswers.pop_front();
    return 1;
  }
  bool AskPassword(int kind, const char* subject, char* out, int size) override {
    passwordPrompts.push_back({kind, subject});
    if (passwords.empty()) return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", passwords.front().c_str());
    passwords.pop_front();
    return true;
  }
  // Takes the next password of `passwords` too: the queue is what the user types, in order.
  int AskPasswordAgain(int kind, const char* subject, char* out, int size) override {
    passwordAgainPrompts.push_back(subject);
    passwordAgainKinds.push_back(kind);
    if (passwords.empty()) return passwordAgainUnanswered;
    std::snprintf(out, static_cast<size_t>(size), "%s", passwords.front().c_str());
    passwords.pop_front();
    return 1;
  }
  char AskReplace(char* name, uint64_t, uint32_t) override {
    replacePrompts.push_back(name);
    if (replaceAnswers.empty()) return 'N';
    std::string answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    if (answer.size() > 1) {  // "R<new name>"
      std::snprintf(name, kUtf8NameSize, "%s", answer.c_str() + 1);
      return 'R';
    }
    return answer[0];
  }
  void ReportMessage(const char* text) override {
    if (text && text[0]) reports.push_back(text);
  }
  void ShowErrorLine(const char* text) override {
    ++errorCount;
    if (text && text[0]) errorLines.push_back(text);
  }
  int CancelState() override { return cancelState; }

  struct Progress {
    uint64_t size, position;
  };
  struct PasswordPrompt {
    int kind;
    std::string subject;
  };

  std::vector<std::string> announced, skipped, reports, errorLines, replacePrompts, volumes,
      volumePrompts, passwordAgainPrompts;
  std::vector<PasswordPrompt> passwordPrompts;
  std::vector<int> passwordAgainKinds;  // the kind of each of passwordAgainPrompts
  std::vector<Progress> progress;
  std::deque<std::string> replaceAnswers;     // "Y", "N", "C" or "R<new name>"
  std::deque<std::string> passwords;
  std::deque<std::string> nextVolumeAnswers;
  int errorCount = 0;
  int cancelState = 0;
  int volumeUnanswered = 0;         // 0: cancelled; -1: nobody to ask
  int passwordAgainUnanswered = 0;  // 0: not asked again; -1: cancelled
  bool stopAtNextFile = false;

 private:
  FrontEnd* previous;
};

#endif
