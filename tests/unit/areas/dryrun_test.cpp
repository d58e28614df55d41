/*
 * Runs commands as a preview and checks that they tell what would change without changing it. Run
 * hands the words to RunWords with its second argument true, and Tail cuts the transcript down to
 * the per-area lines and what follows them. Listing is taken before and after a run, so that a
 * stray file shows up as a difference. The last test checks that a preview refuses bad input and a
 * write-protected board.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "opfixture.h"

namespace {

class DryRunTest : public OperationTest {
 protected:
  void Run(const std::vector<const char*>& Words) { RunWords(Words, true); }
  // The names in the board directory, sorted.
  std::string Listing() {
    std::vector<std::string> Names;
    DIR* D = opendir(Dir.c_str());
    while (dirent* E = readdir(D))
      if (E->d_name[0] != '.') Names.push_back(E->d_name);
    closedir(D);
    // readdir returns names in no fixed order, so they are sorted to make two listings comparable.
    std::sort(Names.begin(), Names.end());
    std::string S;
    for (const std::string& N : Names) S += N + " ";
    return S;
  }
  // The transcript from the first per-area line on.
  std::string Tail() {
    size_t At = Transcript.find("Changing Area # ");
    return At == std::string::npos ? Transcript : Transcript.substr(At);
  }
};

}  // namespace

TEST_F(DryRunTest, PerAreaOldAndNewThenTheCount) {
  struct Case {
    std::vector<const char*> Words;
    const char* Tail;
  };
  // The words after the command are first area, last area, group and, where one is taken, the
  // value. Group 0 takes all areas of the range; group 3 leaves area 2 alone, where NO over NO
  // counts as already held.
  const Case Cases[] = {
      {{"READSEC", "1", "3", "0", "20"},
       "Changing Area # 1 : Area 1 : 10 -> 20\nChanging Area # 2 : Area 2 : 20 -> 20\n"
       "Changing Area # 3 : Area 3 : 30 -> 20\n\n2 areas would change, 1 already holds the value.\n"},
      {{"SYSOPFLAGS", "2", "2", "0", "b8", "null"},
       "Changing Area # 2 : Area 2 : OFF -> NULL\n\n1 area would change, 0 already hold the value.\n"},
      {{"MESSAGESTAT", "1", "1", "0", "4"},
       "Changing Area # 1 : Area 1 : Pvt/Public -> Read Only\n\n"
       "1 area would change, 0 already hold the value.\n"},
      {{"PICKALIAS", "3", "3", "0"},
       "Changing Area # 3 : Area 3 : Real Names -> Aliases\n\n"
       "1 area would change, 0 already hold the value.\n"},
      {{"ALLOWDELS", "1", "3", "3", "no"},
       "Changing Area # 2 : Area 2 : NO -> NO\n\n0 areas would change, 1 already holds the value.\n"},
  };
  std::vector<AreaRecord> Records;
  for (int I = 1; I <= 3; ++I) {
    AreaRecord R = FilledRecord(I, 0);
    // Read security becomes 10, 20 and 30, so setting 20 changes areas 1 and 3 and finds area 2
    // already there.
    PutU16(R, OffReadSecurity, uint16_t(10 * I));
    Records.push_back(R);
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Words[0]);
    WriteBoard(Records);
    const std::string Names = Listing();
    Run(C.Words);
    EXPECT_FALSE(Params.Refused);
    EXPECT_EQ(Tail(), C.Tail + std::string("\n\n\n\n"));  // then EndReport, no completion block
    EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Records));
    EXPECT_EQ(Listing(), Names);  // no backup, temporary or log file
  }
}

TEST_F(DryRunTest, RefusesWhatTheRealRunRefuses) {
  WriteRecords(2);
  Run({"AGE", "1", "2", "0", "300"});
  // Compares the end of the transcript alone, so lines printed before the refusal do not matter.
  EXPECT_EQ(Transcript.substr(Transcript.size() - std::string(FailureLine).size()), FailureLine);
  EXPECT_TRUE(Params.Refused);
  // A write-protected board: the real run refuses it, so does the preview.
  ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), 0444), 0);
  Run({"AGE", "1", "2", "0", "30"});
  EXPECT_TRUE(Params.Refused);
  EXPECT_EQ(Transcript.find("Changing Area # "), std::string::npos);
  EXPECT_FALSE(Exists("karvelox.log"));
}
