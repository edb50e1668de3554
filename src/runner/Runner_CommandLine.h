// The command line: the tokenizer, the options and the parameter list that scripts read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most tokens the parameter list records; later tokens still count as options.
constexpr int kMaxParameters = 100;

// Reads the next token of a command-line text starting at pos: separators are the bytes 1 to 32,
// a double quote toggles the quoted state and is dropped, so a quoted part may hold blanks.
// Leaves the token in `token` (empty at the end of the text) and returns the position after it.
size_t CommandLine_NextToken(const char* text, size_t pos, std::string& token);
// Splits a whole command-line text into its tokens.
std::vector<std::string> CommandLine_Tokenize(const char* text);

// Resets the settings of the reset list, empties the parameter list, then applies every option
// among the tokens (tokens[0] is the program's own path). A lone token that is no option and no
// player address is the game file. Unrecognised tokens are skipped but still stand in the
// parameter list. The tokens are taken as they are: the process hands over
// its argument vector and a game switch builds its vector directly, so no text is re-parsed.
void CommandLine_Parse(const std::vector<std::string>& tokens);

// Prints one line on standard error for each token the last parse did not recognise and for an
// -output or -debugoutput file that cannot be written. The run goes on either way.
void CommandLine_ReportProblems();

// True when one of the tokens is "-headless" (the entry's second walk; adds no parameters).
bool CommandLine_HasHeadless(const std::vector<std::string>& tokens);

// The parameter list: parameter_count and parameter_string read it. An index outside
// 0 .. count - 1 gives an empty text.
int CommandLine_ParameterCount();
const char* CommandLine_Parameter(int index);

// The usage text printed by -help and when no game file is known.
extern const char* const kRunnerUsage;
// The runner's version, as -version prints it.
extern const char* const kRunnerVersion;

// Sets the memory budget of script data (memory) or the save budget (!memory) from a number of
// MiB as the command line and options.ini give it: 0 turns the budget off; a negative number
// changes nothing.
void CommandLine_SetBudget(bool memory, int mebibytes);

// A decimal integer with the usual leading-number rule: optional blanks and sign, then digits;
// text that does not start with a number gives 0. Values beyond the int range are clamped.
int CommandLine_ParseInt(const char* text);
