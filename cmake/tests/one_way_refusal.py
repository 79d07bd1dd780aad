#!/usr/bin/env python3
"""Plants one example of each kind check_one_way.py refuses in a scratch tree and expects each
reported with its file and line, and the include graph's component order shown; the clean forms beside them (a copied table among them), and
the same faults under tests/, pass. A known entry passes its finding, and a known entry no longer found fails.

Run as: one_way_refusal.py <check_one_way.py> <contract result_codes.h> <scratch folder>
"""
import importlib.util
import os
import shutil
import subprocess
import sys

check, contract, scratch = sys.argv[1:4]
shutil.rmtree(scratch, ignore_errors=True)


def plant(path, text):
    path = os.path.join(scratch, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


shutil.copytree(os.path.dirname(contract), os.path.join(scratch, "platform", "contract"))
# Each planted fault sits on line 3 of its file.
planted = {
    "guard": ("a/silent_catch.cpp",
              "void F() {\n  try {\n  } catch (...) {\n  }\n}\n"),
    "guard ": ("a/comment_only_catch.cpp",
               "void F() {\n  try {\n  } catch (...) {  // ignored\n    // throw\n  }\n}\n"),
    "success": ("a/pair_test.cpp",
                "bool F(DWORD rc, LONG result) {\n  // one\n  return static_cast<LONG>(rc) >= 0 && result > 0;\n}\n"),
    "success ": ("a/greater_than_zero.cpp",
                 "bool F(LONG* plResult) {\n  // one\n  return *plResult > 0;\n}\n"),
    "alias": ("a/alias_value.cpp",
              "#include \"platform/contract/result_codes.h\"\n// one\nconstexpr DWORD kOk = 0x21000001u;\n"),
    "alias ": ("a/alias_name.cpp",
               "#include \"platform/contract/result_codes.h\"\n// one\nconstexpr LONG kFailed = static_cast<LONG>(QEM_E_EXCEPTION);\n"),
    "bare-id": ("a/bare_id.cpp",
                "void F(Job& job) {\n  // one\n  job.SetData(0x80001030u, value);\n}\n"),
    # A file that sees a contract's header and names its value again.
    "second-id": ("a/second_id.h",
                  "#pragma once\n#include \"b/first_ids.h\"\ninline constexpr DWORD kItemName = 0x80001030u;\n"),
    # One name of one contract number written in a second ids header.
    "second-id  ": ("a/same_name_ids.h",
                    "#pragma once\n// one\ninline constexpr DWORD QEMJOB_NP_NAME = 0x80001030u;\n"),
    # Two names for one number in one contract's header.
    "second-id   ": ("a/two_names_ids.h",
                     "#pragma once\ninline constexpr DWORD kFirstName = 0x80002030u;\n"
                     "inline constexpr DWORD kSecondName = 0x80002030u;\n"),
    "module-job": ("a/hand_written_job.cpp",
                   "void F(CqemModule& module) {\n  LONG job = 0, r = 0;\n  module.SetJob(I4(1), 0, &job, &r);\n"
                   "  module.CloseJob(job, 0, &r);\n}\n"),
    # A job object's typed member given a bare data id.
    "bare-id ": ("a/typed_bare_id.cpp",
                 "void F(Job& job) {\n  // one\n  job->SetNumber(0x80001030u, 0x1234);\n}\n"),
    # A second name in a statement of several declarators.
    "second-id    ": ("a/several_declarators_ids.h",
                      "#pragma once\n#include \"b/first_ids.h\"\n"
                      "inline constexpr DWORD kOtherItem = 0x80002040u, kItemName = 0x80001030u;\n"),
    # One number copied into the sources of two files.
    "private-id": ("a/private_first.cpp", "// one\n// two\nconstexpr DWORD kShared = 0x80004440u;\n"),
    "private-id ": ("a/private_second.cpp",
                    "// one\n// two\nconstexpr DWORD kFirst = 0x80004430u, kCopied = 0x80004440u;\n"),
    # A block of 20 lines copied with other names (the first copy is in b/, listed first).
    "copy": ("c/copied_block.cpp",
             "// one\n// two\nvoid Second(Job& job) {\n" + "".join(
                 "  total += Weigh(job.other%d, %d);\n" % (k, k) for k in range(22)) + "}\n"),
    # A kernel job the contract names, given a job's name of its own: in an ids header, and as
    # the contract's spelling in a source.
    "second-job": ("a/job_twin_ids.h",
                   "#pragma once\n// one\ninline constexpr DWORD kJobTransmit = 0x4206u;\n"),
    "second-job ": ("a/job_twin.cpp", "// one\n// two\nconstexpr LONG QEMJOB_JOB_SIGNFILE = 0x2000;\n"),
    # One job result under two names in two files.
    "second-code": ("a/pad_chosen.h",
                    "#pragma once\n// one\ninline constexpr DWORD kPadChosen = 0x21000005u;\n"),
    "second-code ": ("a/signed_on_pad.cpp", "// one\n// two\nconstexpr DWORD kSignedOnPad = 0x21000005u;\n"),
    # A verification status word under two names in two files, in the warning and the error class.
    "second-code  ": ("a/list_pending.h",
                      "#pragma once\n// one\ninline constexpr DWORD kListPending = 0xA1002010u;\n"),
    "second-code   ": ("a/list_in_progress.cpp",
                       "// one\n// two\nconstexpr DWORD kListInProgress = 0xA1002010u;\n"),
    "second-code    ": ("a/key_broken.h",
                        "#pragma once\n// one\ninline constexpr DWORD kKeyBroken = 0xE1002010u;\n"),
    "second-code     ": ("a/key_unusable.cpp",
                         "// one\n// two\nconstexpr DWORD kKeyUnusable = 0xE1002010u;\n"),
    # A kept failure under a second name beside the kernel's.
    "second-code      ": ("a/no_reader.cpp", "// one\n// two\nconstexpr DWORD kNoReader = 0xE100FFF2u;\n"),
    # A verification status word the contract names, by its value and by its warning's name.
    "alias  ": ("a/verify_alias_value.cpp", "// one\n// two\nconstexpr DWORD kValid = 0x21002FFFu;\n"),
    "alias   ": ("a/verify_alias_name.cpp",
                 "#include \"platform/contract/verify_codes.h\"\n// one\n"
                 "constexpr DWORD kNoList = QEM_W_VERIFY_NOT_ESTABLISHED;\n"),
    # A job on the job server written by hand.
    "server-job": ("a/own_server_job.cpp",
                   "// one\n// two\nvoid Sign(IqemJob* job, VARIANT id) { LONG r = 0; job->SetJob(id, 0, &r);\n"
                   "  job->CloseJob(0, &r); }\n"),
    # The kernel's quote rule written again, by hand and through the string's own Unquote.
    "quote-rule": ("kernel/jobs/own_quotes.cpp",
                   "// one\n// two\nif (name.GetLength() > 0 && name.GetData()[0] == '\"') Strip(name);\n"),
    "quote-rule ": ("kernel/jobs/own_unquote.cpp", "// one\n// two\nname.Unquote();\n"),
    # A job worker under a guard of its own, whole, inside the job's frame.
    "job-guard": ("kernel/jobs/own_guard_job.cpp",
                  "// one\n// two\nDWORD CqemDataJob::SignOwn(CqemWrapIqemJob& job) {\n  try {\n"
                  "    return Sign(job);\n  } catch (...) {\n    return qem::Caught(__func__, QEM_E_EXCEPTION);\n  }\n}\n"),
    "job-guard ": ("kernel/jobs/own_guard_signer.cpp",
                   "// one\n// two\nDWORD CqemSigner::Sign(CqemSignChoice& choice) {\n"
                   "  return GuardedSign([&] { return SignWith(choice); });\n}\n"),
    # The shown digest written and read back from the job in one function.
    "read-back": ("kernel/jobs/digest_read_back.cpp",
                  "void F(CqemWrapIqemJob& job, const CqemString& own, CqemString& text) {\n"
                  "  static_cast<void>(job.SetString(QEMJOB_NP_DATADIGEST, own, 1));\n"
                  "  static_cast<void>(job.GetString(QEMJOB_NP_DATADIGEST, text));\n}\n"),
    # The signer reading the road's values from the job instead of its record.
    "read-back ": ("kernel/jobs/signer_own_read.cpp",
                   "// one\n// two\nstatic_cast<void>(m_pJob->GetString(QEMJOB_NP_INPUTFILENAME, inputFile));\n"),
    # A card application's own command road.
    "apdu-road": ("modules/cardapp/qem2xx/own_send.cpp",
                  "// one\n// two\nLONG r = channel.Transmit(apdu, n, response, &size, &sw1, &sw2);\n"),
    # The system's headers outside the platform.
    "system-header": ("a/own_unistd.cpp", "// one\n// two\n#include <unistd.h>\n"),
    "system-header ": ("a/own_sys_stat.cpp", "// one\n// two\n#  include <sys/stat.h>\n"),
    # UTF-8 bytes escaped in UTF-16 literals.
    "utf16-escape": ("a/utf8_in_utf16.cpp",
                     "// one\n// two\nconst QString kCheck = QStringLiteral(\"System pr\\xC3\\xBC\" \"fen\");\n"),
    "utf16-escape ": ("a/utf8_in_u_literal.cpp", "// one\n// two\nconst char16_t* kText = u\"bet\\xC3\\xA4tigen\";\n"),
    # A layered folder's include of a folder above it (lay/CMakeLists.txt declares the layers).
    "layer-up": ("lay/low/upward_include.cpp", "// one\n// two\n#include \"lay/high/top.h\"\n"),
    # Numbers through the C library's locale: printf and scanf float conversions (flags, width,
    # precision, length), also through the tree's own printf-style functions and a named format.
    "number-locale": ("a/printf_float.cpp", "// one\n// two\nstd::snprintf(text, sizeof text, \"%-8.3lf\", value);\n"),
    "number-locale ": ("a/printf_exponent.cpp", "// one\n// two\nfprintf(out, \"%% %+#12.*Le\", 3, value);\n"),
    "number-locale  ": ("a/wrapper_format.cpp", "// one\n// two\nout += Say(\"%5.1f cm\", width);\n"),
    "number-locale   ": ("a/pack_format.cpp", "// one\n// two\nout += Put(\"[%d %G]\", 1, x);\n"),
    "number-locale    ": ("a/member_format.cpp", "// one\n// two\nmessages.addMessage(\"%a\", v);\n"),
    "number-locale     ": ("a/named_format.cpp",
                            "constexpr const char* kMove = \"%.3f %.3f Td\";\n// two\nout += Say(kMove, x, y);\n"),
    "number-locale      ": ("a/scanf_float.cpp", "// one\n// two\nstd::sscanf(da, \"/%255s %lf Tf\", name, &size);\n"),
    "number-locale       ": ("a/strtod_call.cpp", "// one\n// two\nconst double v = std::strtod(text, nullptr);\n"),
    "number-locale        ": ("a/strtof_call.cpp", "// one\n// two\nconst float v = strtof(text, &end);\n"),
    "number-locale         ": ("a/strtold_call.cpp", "// one\n// two\nauto v = std::strtold(text, &end);\n"),
    "number-locale          ": ("a/atof_call.cpp", "// one\n// two\nreturn ::atof(text.c_str());\n"),
    "number-locale           ": ("a/stod_call.cpp", "// one\n// two\nreturn std::stod(text);\n"),
    "number-locale            ": ("a/stof_call.cpp", "// one\n// two\nreturn std::stof(text);\n"),
    "number-locale             ": ("a/stold_call.cpp", "// one\n// two\nreturn std::stold(text);\n"),
    "number-locale              ": ("a/to_string_literal.cpp", "// one\n// two\nname += std::to_string(2.5);\n"),
    "number-locale               ": ("a/to_string_cast.cpp",
                                     "// one\n// two\nname += std::to_string(static_cast<double>(n) / 2);\n"),
    "number-locale                ": ("a/to_string_name.cpp",
                                      "double Width();\nconst float scale = 1;\nname = std::to_string(scale) + std::to_string(Width());\n"),
    # Case through LC_CTYPE: each of the locale's case calls, called or passed.
    "number-locale                 ": ("a/tolower_key.cpp", "// one\n// two\nfor (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));\n"),
    "number-locale                  ": ("a/toupper_key.cpp", "// one\n// two\nif (toupper(header[i]) != kHeader[i]) return false;\n"),
    "number-locale                   ": ("a/tolower_passed.cpp", "// one\n// two\nstd::transform(s.begin(), s.end(), s.begin(), ::tolower);\n"),
    "number-locale                    ": ("a/towlower_key.cpp", "// one\n// two\nc = std::towlower(c);\n"),
    "number-locale                     ": ("a/towupper_key.cpp", "// one\n// two\nc = towupper(c);\n"),
    "number-locale                      ": ("a/strcasecmp_key.cpp", "// one\n// two\nif (strcasecmp(name, \"VISIBLE\") == 0) visible = true;\n"),
    "number-locale                       ": ("a/strncasecmp_key.cpp", "// one\n// two\nreturn strncasecmp(line.c_str(), \"Content-Type:\", 13) == 0;\n"),
    "number-locale                        ": ("a/wcscasecmp_key.cpp", "// one\n// two\nreturn ::wcscasecmp(a, L\"true\") == 0;\n"),
    "number-locale                         ": ("a/wcsncasecmp_key.cpp", "// one\n// two\nreturn wcsncasecmp(a, b, n) == 0;\n"),
    "number-locale                          ": ("a/strcasestr_key.cpp", "// one\n// two\nreturn strcasestr(headers, \"chunked\") != nullptr;\n"),
    "number-locale                           ": ("a/tolower_l_key.cpp", "// one\n// two\nc = tolower_l(c, locale);\n"),
    # German shown outside the language tables: a word, a letter written as UTF-8 bytes, a raw
    # literal.
    "german-text": ("a/german_box.cpp", "// one\n// two\nbox.setText(QStringLiteral(\"Die Datei fehlt.\"));\n"),
    "german-text ": ("a/german_escape.cpp", "// one\n// two\nname = \"PIN f\\xC3\\xBCr die Karte\";\n"),
    "german-text  ": ("a/german_raw.cpp", "// one\n// two\nconst char* t = R\"(Abbrechen)\";\n"),
    # An English sentence shown by a box, a label through QStringLiteral, a menu's entry.
    "english-text": ("a/english_box.cpp",
                     "// one\n// two\nQMessageBox::warning(this, tr(\"Error\"), \"The file could not be read.\");\n"),
    "english-text ": ("a/english_label.cpp", "// one\n// two\nlabel->setText(QStringLiteral(\"Please insert the card\"));\n"),
    "english-text  ": ("a/english_menu.cpp", "// one\n// two\nmenu->addAction(QString(\"Save the file\"), this);\n"),
    # Text numbers asked with a built-in default that the English table lacks: through a text
    # call of the tree, a file's own wrapper of one, a table of defaults and a table of controls.
    "text-table": ("a/table_call.cpp", "#include \"b/texts.h\"\n// two\nQString t = CqemDialogText(5002, \"Zwei\");\n"),
    "text-table ": ("a/table_wrapper.cpp",
                    "#include \"b/texts.h\"\nQString Line(UINT number, const char* fallback) { return CqemDialogText(number, fallback); }\n"
                    "QString t = Line(5002, \"Zwei\");\n"),
    "text-table  ": ("a/table_defaults.cpp",
                     "constexpr CqemDefaultText kDefaults[] = {\n    {5001, \"Eins\"},\n    {5002, \"Zwei\"},\n};\n"
                     "CqemString Text(DWORD number) { return CqemTextOrDefault(number, kDefaults); }\n"),
    "text-table   ": ("a/table_controls.cpp",
                      "#include \"b/texts.h\"\nvoid F(QWidget* a, QWidget* b) { const struct { QWidget* control; UINT text; } kTexts[] = {\n"
                      "    {a, 5001}, {b, 5002}};\n  for (const auto& t : kTexts) CqemSetLanguageText(t.control, t.text);\n}\n"),
    # Asked without a default (an empty text in both languages): a number, a choice between
    # numbers, the rows of a table a loop hands to a text call.
    "text-table    ": ("a/table_no_default.cpp", "#include \"b/texts.h\"\n// two\nQString t = CqemDialogText(5002);\n"),
    "text-table     ": ("a/table_choice.cpp",
                        "#include \"b/texts.h\"\n// two\nQString t = CqemDialogText(on ? 5001 : 5002);\n"),
    "text-table      ": ("a/table_rows.cpp",
                         "#include \"b/texts.h\"\nstruct Part { const QString& text; UINT name; };\n"
                         "void F(const QString& a) { const Part parts[] = {{a, 5002}};\n"
                         "  for (const Part& part : parts) out += CqemDialogText(part.name);\n}\n"),
    # Texts that reach the screen by other roads: held first in a name or a table, given to Qt's
    # progress dialogs, tree and table items, tool tips, status lines and window titles; German
    # that no listed word gives away; a log-named call that shows a box; a literal beside one
    # kept in its file; a numbered default no text call reads.
    "english-text   ": ("a/english_held.cpp",
                        "// one\nvoid F() {\n  const QString message = QStringLiteral(\"The card could not be read.\");\n"
                        "  box.setText(message);\n}\n"),
    "english-text    ": ("a/english_table.cpp",
                         "// one\nstatic const char* const kLabels[] = {\n    \"Open the file\"};\n"
                         "void F(int i) { button->setText(kLabels[i]); }\n"),
    "english-text     ": ("a/english_progress.cpp",
                          "// one\n// two\nauto* p = new QProgressDialog(QStringLiteral(\"Signing the files\"), tr(\"Cancel\"), 0, 3, this);\n"),
    "english-text      ": ("a/english_tree_item.cpp",
                           "// one\n// two\nnew QTreeWidgetItem(tree, QStringList{QStringLiteral(\"Name of the file\")});\n"),
    "english-text       ": ("a/english_table_item.cpp",
                            "// one\n// two\ntable->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(\"Size of the file\")));\n"),
    "english-text        ": ("a/english_tool_tip.cpp",
                             "// one\nvoid F() {\n  const char* tip = \"Shows the certificate\";\n  button->setToolTip(tip);\n}\n"),
    "english-text         ": ("a/english_status.cpp",
                              "// one\n// two\nstatusBar()->showMessage(tr(\"Ready\") + QStringLiteral(\" - no card found\"));\n"),
    "english-text          ": ("a/english_title.cpp", "// one\n// two\nsetWindowTitle(QStringLiteral(\"Open a document\"));\n"),
    "german-text   ": ("a/german_shape.cpp", "// one\n// two\nstatusBar()->showMessage(QStringLiteral(\"Vorgang abgebrochen\"));\n"),
    "german-text    ": ("a/german_shown_log.cpp",
                        "void ShowErrorLog(const char* text) { QMessageBox::critical(nullptr, QString(), text); }\n"
                        "// two\nvoid F() { ShowErrorLog(\"Karte fehlt\"); }\n"),
    "german-text     ": ("pdf/pdfsealer/pdfsealer_ids.h",
                         "inline constexpr const char* kPdfVisibleQuestion = \"Wollen Sie eine sichtbare Signatur erstellen?\";\n"
                         "// two\ninline constexpr const char* kOther = \"Die Datei ist zu gro\u00df!\";\n"),
    "german-text      ": ("a/german_row.cpp", "// one\n// two\nconst Row kSteps[] = {{2, \"Die Datei fehlt\"}};\n"),
    # A value the contract names, defined again: refused there, not in the contract.
    "second-id ": ("a/contract_twin.cpp",
                   "#include \"platform/contract/item_ids.h\"\n// one\nconstexpr DWORD kDigestName = 0x80000300u;\n"),
}
# The language tables of the text numbers, and the tree's text calls over their lookup.
plant("platform/suite/lang/texts/deuSEMk.txt", "# German\n5001\tEins\n5002\tZwei\n5003\tDrei\n"
      "4607\tSeriennummer\n4608\tKarte\n4937\tHinweis\n4972\tEntfernt\n")
plant("platform/suite/lang/texts/engSEMk.txt", "# English\n5001\tOne\n5003\tThree\n"
      "4607\tSerial number\n4608\tCard\n4937\tNote\n4972\tRemoved\n")
plant("b/texts.h", "#pragma once\nQString CqemDialogText(UINT number, const char* fallback = nullptr);\n"
      "bool CqemSetLanguageText(QWidget* control, UINT number);\nstd::string Text(UINT number);\n")
plant("b/texts.cpp", "#include \"b/texts.h\"\nQString CqemDialogText(UINT number, const char* fallback) {\n  CqemString text;\n"
      "  if (Languages().FindText(number, text) == 0x21000001u) return Q(text);\n  return QString::fromUtf8(fallback);\n}\n"
      "bool CqemSetLanguageText(QWidget* control, UINT number) {\n  const QString text = CqemDialogText(number);\n"
      "  return !text.isEmpty() && Set(control, text);\n}\n"
      "std::string Text(UINT number) { return Utf8(CqemDialogText(number)); }\n")
# Numbers both tables hold, and what asks no language text: a call that does not reach a lookup,
# a table no text call reads, a data key through its own road, a function of the file's own that
# shares a text call's name (a record's columns), a command whose body holds a text call of its
# own lambda's number.
plant("b/texts_clean.cpp",
      "#include \"b/texts.h\"\nQString Line(UINT number, const char* fallback) { return CqemDialogText(number, fallback); }\n"
      "void F(QWidget* a) {\n  x = Line(5001, \"Eins\") + CqemDialogText(5003, \"Drei\");\n  fail(5002, \"seek\");\n"
      "  CqemSetLanguageText(a, 5003);\n  y = CqemDialogText(on ? 5001 : 5003);\n  z = Option(5002, \"Name\");\n}\n"
      "const Row kOther[] = {{5002, \"key\"}};\nvoid G() { for (const Row& r : kOther) Use(r.number, r.name); }\n"
      "std::string Text(int from, int to) const { return Columns(m_line.substr(from - 1, to - from + 1)); }\n"
      "std::string Kind() const { return Text(5002, 5010); }\n"
      "bool OnCommand(UINT id) {\n  if (id == 7) Show([this](unsigned id) { return CqemDialogText(id); });\n  return true;\n}\n"
      "void H() { OnCommand(5002); }\n")
plant("b/first_ids.h", "#pragma once\n// one\ninline constexpr DWORD QEMJOB_NP_NAME = 0x80001030u;\n")
plant("b/first_block.cpp", "void First(Job& job) {\n" + "".join(
    "  sum += Weigh(job.item%d, %d);\n" % (k, k) for k in range(22)) + "}\n")
# Two tables of the same rows are data, not copied code.
for name in ("b/first_table.cpp", "b/second_table.cpp"):
    plant(name, "const Row kRows[] = {\n" + "".join("    {%d, \"x\"},\n" % k for k in range(30)) + "};\n")
# A number defined in one source only is that file's own.
plant("b/own_number.cpp", "constexpr DWORD kOwn = 0x80004450u;\n")
# The same number in another contract, under its own name: its header does not see the first.
plant("b/other_contract_ids.h", "#pragma once\n// one\ninline constexpr DWORD kOtherItem = 0x80001030u;\n")
# Other domains' numbers equal to kernel jobs, beside the job header (a command id, a module's
# notice code, a file kind and a flag bit): none is a job or a job result.
plant("b/other_domains.cpp",
      "#include \"platform/contract/job_ids.h\"\n#include \"platform/contract/token_ids.h\"\n"
      "constexpr UINT kCommandExport = 0x2000;\nconstexpr LONG kThreadStartNotice = 0x4102;\n"
      "constexpr DWORD kFileText = 0x1001, kTaskModal = 0x2000u;\n")
# A verification status word the contract leaves out, under one name in two files, and the
# contract's words used by their names.
plant("b/verify_words.cpp", "constexpr DWORD kSealBroken = 0xE1002020u;\n"
      "DWORD F(DWORD s) { return s == QEM_S_VERIFY_VALID ? QEM_E_VERIFY_NOT_VALID : s; }\n")
plant("b/verify_words.h", "#pragma once\ninline constexpr DWORD kSealBroken = 0xE1002020u;\n")
# The helpers' and a job object's calls are not a module's entry points.
plant("b/other_roads.cpp",
      "void F(CqemModuleClient& client, IQemJob* job) {\n  LONG handle = 0, r = 0;\n"
      "  client.SetJob(1, &handle, 0);\n  client.CloseJob(handle);\n}\n")
plant("b/clean.cpp",
      "#include \"platform/contract/result_codes.h\"\n"
      "void F(Job& job, DWORD rc, LONG result) {\n"
      "  try {\n    job.SetData(QEMJOB_NP_NAME, value);\n"
      "  } catch (...) {\n    qem::NoteCaught(__func__);\n  }\n"
      "  try {\n  } catch (...) {\n    throw;\n  }\n"
      "  if (CqemHostAnswered(rc, result) && CqemSucceeded(rc)) {}\n"
      "  job.SetNumber(QEMJOB_NP_NAME, 0x1234);\n  job.Number(QEMJOB_NP_NAME);\n"
      "  const char* text = \"catch (...) {} rc > 0\";\n"
      "}\n")
# A component's layers, lowest first: the high folder includes the low one, which is the way down;
# a file at the component's top is no layer's.
plant("lay/CMakeLists.txt", "qem_folder_layers(lay DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} INCLUDE_PREFIX lay\n"
      "  LAYERS low  # the bottom\n         \"high: low\")\n")
plant("lay/high/down.cpp", "#include \"lay/low/bottom.h\"\n")
plant("lay/top.cpp", "#include \"lay/high/top.h\"\n")
plant("lay/high/top.h", "#pragma once\n#include \"a/second_id.h\"\n")
# The contract's name of a kept failure, and another contract's (listed in the check) beside it.
plant("platform/contract/signing_ids.h", "#pragma once\ninline constexpr DWORD kQemStatusNoAnswer = 0xE100FFF2u;\n")
# The rule's own file.
plant("kernel/jobs/item_quotes.cpp", "if (text.GetLength() >= 1 && text.GetData()[0] == '\"') Cut(text);\n")
# The jobs' frame guards its worker; a worker that guards a step of its own, a read before the
# write, and a read of another job's answer (a step's wrapper) pass.
plant("kernel/jobs/frame_and_steps.cpp",
      "DWORD CqemWorkflowJob::RunFramed(CqemWrapIqemJob* job) {\n  try {\n    return RunKind(*job);\n"
      "  } catch (...) {\n    return qem::Caught(__func__, QEM_E_EXCEPTION);\n  }\n}\n"
      "DWORD CqemFileJob::DigestOwn(CqemWrapIqemJob& job) {\n  DWORD result = 0;\n  try {\n"
      "    result = Digest(job);\n  } catch (...) {\n    qem::NoteCaught(__func__);\n  }\n  return result;\n}\n"
      "void G(CqemWrapIqemJob& job, CqemWrapIqemJob& step, CqemString& text) {\n"
      "  static_cast<void>(job.GetString(QEMJOB_NP_DATADIGEST, text));\n"
      "  static_cast<void>(step.SetString(QEMJOB_NP_DATADIGEST, text, 0));\n"
      "  static_cast<void>(job.SetString(QEMJOB_NP_DATADIGEST, text, 0));\n}\n"
      "void H(CqemWrapIqemJob& job, CqemString& text) {\n"
      "  static_cast<void>(job.GetString(QEMJOB_NP_DATADIGEST, text));\n}\n")
# The card applications' command helpers send through the channel.
plant("modules/cardapp/common/own_commands.cpp", "LONG r = channel.Transmit(apdu, n, response, &size, &sw1, &sw2);\n")
# The job server's own files answer SetJob and CloseJob (a job object's road, not a module's).
plant("platform/suite/jobserver/own_road.cpp", "void Road(IqemJob* job, VARIANT id) { LONG r = 0;\n"
      "  job->SetJob(id, 0, &r); job->CloseJob(0, &r); }\n")
# The tree's printf-style functions (a declaration with the format attribute, a parameter pack,
# a member), and number texts written and read without the locale, or not numbers at all.
plant("b/say.h", "#pragma once\nstd::string Say(const char* format, ...) __attribute__((format(printf, 1, 2)));\n"
      "std::string Put(const char* format, auto... values) { return Said(format, values...); }\n"
      "struct Messages { void addMessage(const char*, ...); };\n")
plant("b/number_clean.cpp",
      "void F(QString& a, char* t, std::size_t n, const std::tm* tm, int count, double v) {\n"
      "  a = QString::asprintf(\"%.2f\", v) + QString(\"%1\").arg(v, 0, 'f', 2);\n"
      "  std::snprintf(t, n, \"100%%f %d\", count);\n"
      "  std::strftime(t, n, \"%a %e %A\", tm);\n"
      "  const std::string s = std::to_string(count) + std::to_string(items.size()) + platform::FormatFixed(v, 2);\n"
      "  v = platform::ParseNumberPrefix(t) + reader.strtod(t) + Other::atof(t);\n"
      "  const std::string percent = \"%AttrInfo\";  // not a format\n"
      "}\n")
# Texts that pass: catalogue source texts (tr, translate, a file's own wrapper of it), numbered
# built-in defaults (a literal continued over lines too), include lines, names with a German
# word inside or after a dot or a slash, comments, English; a language table, a tool German by
# design.
plant("b/german_clean.cpp",
      "#include \"core/der/der_value.h\"\n"
      "QString txt(const char* text) { return QCoreApplication::translate(\"TX\", text); }\n"
      "struct Row { DWORD number; const char* text; };\nconstexpr UINT kTextCard = 4608;\n"
      "std::string TextOr(DWORD number, const char* german) { CqemString t; Texts().FindText(number, t); return t.IsEmpty() ? german : Std(t); }\n"
      "void H() { for (const Row& r : kRows) Use(TextOr(r.number, r.text)); for (const Row& r : kLong) Use(TextOr(r.number, r.text)); }\n"
      "void K() { const char* key = \"Einstellungen\"; Find(key); const char* e = \"the file could not be read\"; Log(e); }\n"
      "void F() {\n"
      "  a = tr(\"Datei \u00f6ffnen\") + QCoreApplication::translate(\"X\", \"Fehler\") + txt(\"Ja\");\n"
      "  b = TextOr(4972, \"Aus der Sperrliste entfernt\");\n"
      "  c = {\"cert.der\", \"Data/der/x\", \"dieser_die\", \"Signature PIN\", \"Bundesland\"};  // Die Datei\n"
      "}\n"
      "const Row kRows[] = {{4607, \"Seriennummer\"}, {kTextCard, \"Karte\"}};\n"
      "const Row kLong[] = {{4937,\n     \"Es fehlt ein Hinweis trotz \"\n     \"abgelaufenem Zertifikat.\"}};\n"
      "void G() { Log(\"Karte gesteckt\"); LogIndexed(\"Keine Karte\", 1); out += \"\\xC3\\xB6\"; }\n")
# English that passes: a catalogue's source text, a log line, a name, a text no call shows.
plant("b/english_clean.cpp",
      "void F() {\n"
      "  QMessageBox::warning(this, tr(\"Error\"), tr(\"The file could not be read.\"));\n"
      "  label->setText(QStringLiteral(\"OK\"));\n"
      "  setObjectName(QStringLiteral(\"the main window\"));\n"
      "  Log(\"the card could not be read\");\n"
      "  throw Error(\"the file is not a package\");\n"
      "}\n")
plant("report/report_text_table.cpp", "const Entry kGerman[] = {\n    {\"Datei:\"},\n};\n")
plant("tender/tools/diagkit/german.cpp", "// one\n// two\nshow(\"Bitte warten\");\n")
# Case that passes: the platform's road, Qt's and other scopes' and objects' members of those
# names, the names in comments and literals; the road's own file.
plant("b/case_clean.cpp",
      "bool F(const QString& q, std::string& s, Reader& reader) {\n"
      "  s = platform::LowerAsciiText(s) + q.toLower().toStdString() + reader.tolower(s) + Own::toupper(s);\n"
      "  const char* note = \"tolower(c) is no key's road\";  // nor strcasecmp\n"
      "  return platform::EqualsNoCase(s, \"visible\") && text->strcasecmp(note);\n"
      "}\n")
plant("platform/os/ascii_case.cpp", "int F(int c) { return std::tolower(c); }\n")
# The one helper that wraps the locale-free pair.
plant("platform/os/number_text.cpp", "double F(const char* t) { return std::strtod(t, nullptr); }\n")
# The platform itself includes them.
plant("platform/os/uses_system.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n#include <dlfcn.h>\n")
plant("viewer/ui/viewer_ids.h", "#pragma once\ninline constexpr DWORD kExitNotShown = 0xE100FFF2u;\n")
for rule, (path, text) in planted.items():
    plant(path, text)
    plant(os.path.dirname(path) + "/tests/" + os.path.basename(path),
          text.replace("kItemName", "kTestName"))


def run(*extra):
    done = subprocess.run([sys.executable, check, scratch, *extra], capture_output=True, text=True)
    return done.returncode, done.stdout


failures = []
code, out = run()
if code == 0:
    failures.append("the planted tree passed")
for rule, (path, _) in planted.items():
    if "%s:3: %s:" % (path, rule.strip()) not in out:
        failures.append("%s not refused at %s:3" % (rule.strip(), path))
for clean in ("b/clean.cpp", "b/other_contract_ids.h", "b/other_roads.cpp", "b/own_number.cpp",
              "b/other_domains.cpp", "b/verify_words.cpp", "b/verify_words.h", "b/say.h",
              "b/number_clean.cpp", "b/case_clean.cpp", "b/german_clean.cpp", "b/english_clean.cpp", "b/texts.cpp", "b/texts_clean.cpp", "report/", "tender/tools/", "tools/",
              "viewer/", "platform/os/", "platform/suite/", "modules/cardapp/common/",
              "kernel/jobs/item_quotes.cpp", "kernel/jobs/frame_and_steps.cpp",
              "b/first_block.cpp", "b/first_table.cpp", "b/second_table.cpp", "a/tests/",
              "c/tests/", "lay/high/", "lay/top.cpp", "lay/low/tests/"):
    if ("\n" + clean) in ("\n" + out):
        failures.append("%s refused:\n%s" % (clean, out))
if out.count(": second-id:") != 7 or "b/first_ids.h:3: second-id:" not in out \
        or "a/two_names_ids.h:2: second-id:" not in out:
    failures.append("second-id not shown at the seen twin, both same-named headers, both names of"
                    " one header, a later declarator and the contract's twin only:\n" + out)
beside = [line for line in out.splitlines() if line.startswith("a/no_reader.cpp:3: second-code:")]
if not beside or "platform/contract/signing_ids.h:2" not in beside[0] or "viewer_ids.h:2" in out:
    failures.append("the kept failure not refused beside the contract's name, or the listed name"
                    " counted:\n" + out)
# The component graph: lay includes a (through its header) and a includes b, so lay is above
# both; no include runs up.
if "include graph, lowest component first: " not in out or \
        out.index(" b ", out.index("lowest component first")) > out.index(" lay", out.index("lowest component first")) \
        or "includes running up between components: 0\n" not in out:
    failures.append("the component order or its upward includes not shown:\n" + out)
named = [line for line in out.splitlines() if ": text-table: " in line]
if len(named) != 7 or not all("text 5002 missing from platform/suite/lang/texts/engSEMk.txt (" in line
                               and "deuSEMk" not in line for line in named):
    failures.append("the text numbers not named with the table that lacks them, once each:\n" + out)
if "\nplatform/contract/" in "\n" + out:
    failures.append("the contract refused:\n" + out)

# A kept case call (text a person reads) passes by its own entry; the file's other call does not.
found = importlib.util.spec_from_file_location("check_one_way", check)
checker = importlib.util.module_from_spec(found)
found.loader.exec_module(checker)
plant("d/shown_name.cpp", "// one\n// two\nfirst = std::towupper(first);\nkey = std::towupper(key);\n")
checker.KEPT_LOCALE_CASE[("d/shown_name.cpp", "std::towupper(first)")] = "a shown name's first letter"
kept = [(path, number, key) for path, number, rule, key, _ in checker.scan(scratch)
        if path == "d/shown_name.cpp" and rule == "number-locale"]
if kept != [("d/shown_name.cpp", 4, "std::towupper(key)")]:
    failures.append("a kept case call refused, or its entry covering the file's other call: %s" % kept)
os.remove(os.path.join(scratch, "d/shown_name.cpp"))

known = os.path.join(scratch, "known.txt")
with open(known, "w") as f:
    f.write("# comment\na/bare_id.cpp bare-id 0x80001030\nc/gone.cpp guard } catch (...) {\n")
code, out = run("--known", known)
if "a/bare_id.cpp:3" in out:
    failures.append("a known finding was refused")
if "c/gone.cpp: guard" not in out or "no longer found" not in out:
    failures.append("a known entry no longer found passed")

# Two components in a cycle: the one that includes less of the other goes lower, and its one
# include runs up.
cycle = os.path.join(scratch, "cycle")
for path, text in (("x/p.h", "#pragma once\n"), ("y/q.h", "#pragma once\n"),
                   ("x/p.cpp", "#include \"y/q.h\"\n"), ("x/r.cpp", "#include \"y/q.h\"\n"),
                   ("y/q.cpp", "#include \"x/p.h\"\n")):
    os.makedirs(os.path.dirname(os.path.join(cycle, path)), exist_ok=True)
    with open(os.path.join(cycle, path), "w") as f:
        f.write(text)
done = subprocess.run([sys.executable, check, cycle], capture_output=True, text=True)
if "lowest component first: y x\n" not in done.stdout or \
        "includes running up between components: 1\n  y -> x: 1" not in done.stdout:
    failures.append("the cycle's order or its upward include not shown:\n" + done.stdout)
if done.returncode == 0 or "y/q.cpp:1: component-up: #include \"x/p.h\"" not in done.stdout \
        or "x/p.cpp:1: component-up" in done.stdout:
    failures.append("the cycle's upward include not refused at its line alone:\n" + done.stdout)
cycle_known = os.path.join(scratch, "cycle_known.txt")
with open(cycle_known, "w") as f:
    f.write('y/q.cpp component-up #include "x/p.h"\n')
done = subprocess.run([sys.executable, check, cycle, "--known", cycle_known], capture_output=True, text=True)
if done.returncode != 0:
    failures.append("a known upward include between components was refused:\n" + done.stdout)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
