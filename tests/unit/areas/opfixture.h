// Shared by the tests of the change operations: boards whose written bytes
// are all set or all clear, the whole-record comparison, and the check that
// a refused run left every file as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

constexpr const char* FailureLine =
    "MESSAGES.RA not found!! Please check your RA environment setting!!\n";

// The pattern record with the bytes the operations write (type, status,
// attribute and the six flag sets) all set to Fill.
inline AreaRecord FilledRecord(int Number, uint8_t Fill) {
  AreaRecord R = PatternRecord(Number);
  for (int I = OffAreaType; I <= OffAttribute; ++I) R.Bytes[I] = Fill;
  for (int I = OffReadFlags; I < OffSysopNotFlags + 4; ++I) R.Bytes[I] = Fill;
  return R;
}

inline bool EndsWith(const std::string& S, const std::string& End) {
  return S.size() >= End.size() && S.compare(S.size() - End.size(), End.size(), End) == 0;
}

// Every byte that differs between two records, as "offset:old>new".
inline std::string RecordDiff(const AreaRecord& A, const AreaRecord& B) {
  std::string D;
  for (int I = 0; I < 224; ++I)
    if (A.Bytes[I] != B.Bytes[I])
      D += std::to_string(I) + ":" + std::to_string(A.Bytes[I]) + ">" +
           std::to_string(B.Bytes[I]) + " ";
  return D;
}

class OperationTest : public ScratchBoard {
 protected:
  // A fresh run on the same board directory: program state, transcript and
  // input reset, backup and temporary file removed. The environment the
  // test gave (Params.Env) stays, as start-up reads it for every run.
  void Fresh() {
    platform::ResetScreen();
    const EnvironmentSettings Env = Params.Env;
    ResetParameterBlock(Params);
    Params.Env = Env;
    Params.RaPath = Dir;
    Transcript.clear();
    Type("");
    std::remove(Path("messages.old").c_str());
    std::remove(Path("messtemp.ra").c_str());
  }
  // One command-line pass of the dispatch loop over the words (keyword,
  // first, last, group, value, second value), as a dry run when asked,
  // Typed the answers to its prompts.
  void RunWords(const std::vector<const char*>& Words, bool DryRun = false,
                const std::string& Typed = "") {
    Fresh();
    Type(Typed);
    Params.DryRun = DryRun;
    Text* const Texts[6] = {&Params.OptionText,  &Params.FirstAreaText, &Params.LastAreaText,
                            &Params.GroupText,   &Params.ValueText,     &Params.SecondValueText};
    for (size_t I = 0; I < 6; ++I) *Texts[I] = MakeText(I < Words.size() ? Words[I] : "");
    UpperWithSlash(Params.OptionText);
    RunDispatchLoop(Params);
  }
  // Writes the records as MESSAGES.RA and remembers its bytes.
  void WriteBoard(const std::vector<AreaRecord>& Records) {
    Before = Records;
    WriteFile("MESSAGES.RA", RecordBytes(Records));
  }
  void WriteFilledBoard(int N, uint8_t Fill) {
    std::vector<AreaRecord> Records;
    for (int I = 1; I <= N; ++I) Records.push_back(FilledRecord(I, Fill));
    WriteBoard(Records);
  }
  // The run completed: the backup holds the old file (a run that changed no
  // byte makes none), no temporary file is left, and MESSAGES.RA holds
  // Expected.
  void ExpectReplacedWith(const std::vector<AreaRecord>& Expected) {
    EXPECT_FALSE(Params.Refused);
    if (RecordBytes(Expected) == RecordBytes(Before))
      EXPECT_FALSE(Exists("messages.old"));
    else
      EXPECT_EQ(ReadFile("messages.old"), RecordBytes(Before));
    EXPECT_FALSE(Exists("messtemp.ra"));
    std::vector<AreaRecord> After = ReadRecords();
    ASSERT_EQ(After.size(), Expected.size());
    for (size_t I = 0; I < After.size(); ++I)
      EXPECT_EQ(RecordDiff(Expected[I], After[I]), "") << "area " << I + 1;
  }
  // The completion block counts Count areas and then reads Summary.
  void ExpectCompletion(int Count, const std::string& Summary) {
    EXPECT_NE(Transcript.find(std::to_string(Count) + " Message Areas Changed!\n\n" + Summary),
              std::string::npos)
        << Transcript;
  }
  // The run was refused: the failure line ends the transcript and no file
  // was touched or created.
  void ExpectRefused() {
    EXPECT_TRUE(Params.Refused);
    EXPECT_TRUE(EndsWith(Transcript, FailureLine)) << Transcript;
    EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Before));
    EXPECT_FALSE(Exists("messages.old"));
    EXPECT_FALSE(Exists("messtemp.ra"));
  }
  std::vector<AreaRecord> Before;
};
