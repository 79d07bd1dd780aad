#!/usr/bin/env python3
"""One way for each thing, checked over the product code of a tree.

Run as a test:  check_one_way.py <tree> [--known <file>]
Every finding in the known file's form:  check_one_way.py <tree> --print-known

Product code is every .cpp, .h, .cc and .c file under <tree> outside bench/, testing/ and any
tests/, testing/ or fixtures/ folder: in a git checkout the files git knows (tracked, or new and
not ignored), elsewhere the files found (build folders and hidden folders skipped). It fails,
printing file:line, on
  guard        a catch (...) whose block neither notes the fault (Caught, NoteCaught,
               GuardFailed, CaughtWin32Error, LOG4CXX_, a component's own Log) nor rethrows (throw, current_exception),
               outside the note helpers' own files;
  success      a success test of a status code other than the contract's one test: a signed
               reading static_cast<LONG>(x) compared with 0, or a status, result or HRESULT
               name tested with > 0, <= 0 or >= 0 &&;
  alias        a local name for a result or status code the contract names (its value or its
               name; warnings, QEM_W_..., too);
  bare-id      a hex literal of four or more digits among the arguments of a SetData, GetData
               or SetJob call, or a bare data id (eight digits, 0x8..., 0x9..., 0xF...) as an
               argument of a job object's typed member (SetNumber, GetString, WriteText,
               Number, Text ...);
  module-job   a hand-written module job (a call of a module's SetJob and one of its CloseJob in
               one file) outside the helpers of core/config: the road is CqemModuleJobRun. A
               module's entry points are told by their form, SetJob(job, flags, &handle,
               &result) and CloseJob(handle, flags, &result); the helpers' own calls
               (CqemModuleClient's CloseJob(handle)) and a job object's (the job server's
               SetJob(job, flags, &result) and CloseJob(flags, &result)) are other roads;
  server-job   a hand-written job-server job (a job object's SetJob(job, flags, &result) and
               its CloseJob(flags, &result) in one file) outside platform/suite/jobserver/: the
               road is CqemJobServerRun (job_server_run.h), the caller challenge its option;
  second-id    a data id's value (0x80000000 to 0xFFFFFFFE, not a result code or a flag bit)
               named twice in one contract. A data id means something only within the jobs of
               its contract, and an ids header (*_ids.h, platform/contract/) holds one: a file
               sees the contracts of the ids headers it includes (and those include), and a
               value is named again when the file defines it twice, or while a seen header names
               it, or when two ids headers give it one name (the one number, written twice).
               The same number under other names in headers that do not see each other is
               another contract's and passes. Every declarator of a statement counts
               (constexpr DWORD a = 0x..., b = 0x...;);
  private-id   a data id's value defined in the sources (.cpp) of two or more files: the copies
               go, and the number is named once in an ids header.
  second-job   a job id the contract names (a QEMJOB_JOB_ name in platform/contract/) defined
               again outside it under a job's name (QEMJOB_JOB_..., kJob..., ...Job<Name>): the
               contract's name is the one. Told by the name alone: the small job numbers are
               other domains' numbers too (a command id 0x2000, a file kind 0x1001, a flag bit, a
               module's notice codes), even in files that see the job headers;
  second-code  a result code of the suite's job results beside QEM_S_OK (0x21000000 to
               0x210000FF), of the card's answers (0xE1401000 to 0xE14010FF) or a status word
               of signature and certificate verification (0x21002000 to 0x21002FFF and the same
               in the classes 0x6..., 0xA..., 0xE...) defined under two names outside the
               contract: the number is named once in platform/contract/ (result_codes.h,
               verify_codes.h). Of a module's own failures of the 0xE100F... range only
               0xE100FFF2 and 0xE100FFF4 are checked, which many components answer: the contract
               names them (platform/contract/signing_ids.h), and every other name is listed as
               its component's own (OTHER_CONTRACT_CODES); the rest of the range is the
               components'.
  utf16-escape a UTF-16 literal (QStringLiteral("..."), u"...") that writes a byte of 0x80 or
               more as \\x..: the escape is one UTF-16 unit, so the bytes of a UTF-8 letter
               turn into two Latin-1 letters ("prÃ¼fen"); the letter itself or \\u.... is meant;
  quote-rule   in the kernel, a text item's quotes taken off by hand (a first byte compared
               with '"', or CqemString::Unquote) outside kernel/jobs/item_quotes.cpp: the jobs'
               one rule is CqemUnquoteItem;
  apdu-road    a card channel's Transmit called by a card application outside
               modules/cardapp/common/: its commands go through card_commands.h (SendApdu,
               SendHexApdu, CqemApduReply);
  system-header an include of a system header (unistd.h, fcntl.h, dlfcn.h, sys/...) outside
               platform/: the platform offers what they give (platform/os: files, processes,
               libraries, random bytes);
  layer-up     an include, in a layered folder's product file, of a folder declared above it in
               its component's layers: qem_folder_layers(... INCLUDE_PREFIX <prefix> LAYERS ...)
               in a CMakeLists.txt, the kernel's qem_kernel_layers and core's qem_core_folders
               (the configuration refuses it too; here it is refused before a build);
  component-up an include that runs up the include graph between components (below): the
               components would form a cycle; the lines of the side that includes less are shown;
  job-guard    in the kernel's job bodies (kernel/jobs/), a worker or signer step wrapped whole
               in a guard of its own (a member of CqemFileJob, CqemDataJob, CqemVerifyJob or
               CqemSigner whose body opens with try or returns a Guard... call): the job's frame
               (CqemWorkflowJob::RunFramed, workflow_job.cpp) gives that answer already, and
               the exported entry points stand outside it; one guard per boundary;
  read-back    in the kernel, a job's QEMJOB_NP_DATADIGEST read back (GetString) after the same
               function wrote it (SetString) on the same job, or the signer (kernel/jobs/signer*
               .cpp) reading the road's items (the shown digest, the input file, the format, the
               container): the road carries the values it settled (CqemSignChoice,
               sign_choice.h; the verification's shown text), and the items are the job's
               answers;
  number-locale a number written or read through the C library's locale (LC_NUMERIC: a German
               locale writes and expects a decimal comma) outside platform/os/number_text.cpp,
               the one helper (number_text.h): a printf float conversion (%f %e %g %a, with
               any flags, width, precision and length; "%%" is none) in a literal given to the
               printf family, to the tree's own printf-style functions (those taking a const
               char* format then ..., a parameter pack or a va_list, or declared with the printf
               format attribute) or named by a constant of the file and given to them; a scanf
               float conversion given to the scanf family; strtod, strtof, strtold, atof (and
               the wide forms), std::stod, std::stof, std::stold; std::to_string of a floating
               value (told by its argument: a float literal, a cast to double or float, or a
               name the file declares double, float or qreal). Qt's QString::asprintf and arg
               are locale-free and pass, as do other scopes' and objects' members of those names.
               So is a case change or a case-blind comparison through LC_CTYPE (under tr_TR "I"
               lowers to no "i"): tolower, toupper, towlower, towupper, strcasecmp,
               strncasecmp, wcscasecmp, wcsncasecmp, strcasestr (and their _l forms), called or
               passed, outside platform/os/ascii_case.cpp, the road for keys, names and tokens
               (ascii_case.h); a call on a text a person reads, which keeps the locale's own
               rules, is listed with its reason (KEPT_LOCALE_CASE: one call each);
  german-text  a string literal holding a German letter or word (the lists of
               testing/german_words.h, as its tests tell a German word in an English text), or,
               where it reaches the screen (as english-text tells it), German by the shape of its
               words (GERMAN_SHAPE: -ung, -keit, -lich, ge-...-t, "abgebrochen"), in product code
               outside the language tables: shown texts come from the language modules (deu*/eng*
               text files) and catalogues (.ts, and the literals given to a translation call: tr,
               translate, QT_TR_NOOP, or a file's own one-line wrapper of them) and the tables in
               code (TEXT_TABLES); a numbered text's built-in German ({4607, "..."},
               TextOr(4972, "...")) passes where the text-table rule sees its number asked of the
               language modules; so do a single letter (a character table's) and what is given to
               the diagnostic log (Log..., ...Log, WriteLine, LOG4CXX_...; not a log-named
               function of the tree that shows a box); a literal continued over lines
               ("..." "...") counts as one, where its first part stands. What must stay literal is
               listed one literal each with its reason (KEPT_LITERALS: built-in defaults the German
               modules give word for word, data keys the code matches, names it writes or looks
               for); only whole programs German by design are listed by folder (LITERAL_GERMAN);
               #include lines pass;
  english-text an English sentence (two words or more, one of them a word English sentences are
               made of: "the", "could", "not", "please" and the like) that reaches the screen: given
               as a literal to a call that shows it (a message box, a window's, label's, button's
               or tab's text, a tool tip, a status line, a file dialog's caption, an entry of a
               menu or a list, a progress dialog, a tree, table or list item, a header, an input
               dialog, a text view: SHOWN_CALLS, and the tree's log-named functions that show a
               box), directly or through QStringLiteral and its kin, or held first in a variable,
               a constant or a table (its row through a loop's variable too) that such a call is
               given; outside the language tables and the translation calls, as german-text tells
               them. What is shown in English whatever the language is listed with its reason
               (KEPT_ENGLISH);
  copy         a block of 20 significant lines (blank lines, lone braces and preprocessor lines
               left out) that stands twice in product code, as the same lines or the same shape
               with other names; shown once, at the later place. Tables pass: a block of fewer
               than 12 different shapes, or mostly rows ({...},);
  text-table   a text number asked of the language modules, with a built-in default or without
               one (then it shows empty), that the German or the English table of its language
               lacks (LANGUAGE_TABLES: a component's own pair, else deuSEMk/engSEMk): a literal
               number (or a constant of the file), or each number of a choice (on ? 5447 : 5446),
               at the number's place in a call of a text road; and the rows of the tables a text
               road reads (an array of CqemDefaultText, a {control, number}, {text, number} or
               {number, "text"} table whose fields a loop hands to one). The roads are the
               lookups (FindText, LoadString, CqemTextOrDefault) and every function that hands its
               number parameter on to one (a header's for the files that include it, a file's own
               for that file; not through a lambda of its body with a parameter of its own); a
               function of a file's own that is no road hides a road of its name in that file (a
               record's Text(from, to)); a number that goes through none (a data key, a format, an
               option, a field name, a command) is no text.
Every run also prints the include graph between components (a top folder, tender/'s folders each
one), lowest first, and the number of includes that run up it (within a cycle of components).
The contract's own files define the names and the one test; they are not checked for success or
alias. A number of another contract that equals a suite result code (OTHER_CONTRACT_CODES, each
with the reason beside its definition) passes alias and second-code.

The known file lists findings not yet mended, one "<path> <rule> <key>" a line (the key is the
hex value for bare-id and second-id, the line's text with blanks squeezed otherwise); a listed
finding passes, and a listed one no longer found fails, so the list only shrinks.
"""
import os
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(cpp|h|cc|c)$")
# A UTF-16 literal holding an escape of a byte from 0x80 on.
UTF16_HIGH_ESCAPE = re.compile(r'(?:QStringLiteral\(\s*|\bu)"(?:[^"\\]|\\.)*?\\x[89a-fA-F][0-9a-fA-F]')
# The kernel jobs' quote rule of their text items, written again (a leading '"' tested by hand,
# or the string's own Unquote, which treats a lone leading quote otherwise): CqemUnquoteItem.
QUOTE_RULE_FILE = "kernel/jobs/item_quotes.cpp"
QUOTE_RULE = re.compile(r"\[0\]\s*==\s*'\"'|\.Unquote\s*\(\s*\)")
# A card application's command sent by hand: its road is card_commands.h (SendApdu, SendHexApdu).
CARD_APPLICATION = re.compile(r"^modules/cardapp/")
CARD_COMMANDS_FOLDER = "modules/cardapp/common/"
CARD_TRANSMIT = re.compile(r"(?:\.|->)\s*Transmit\s*\(")
# The system's own headers, which only the platform includes: the rest uses what it offers.
SYSTEM_HEADER = re.compile(r"\s*#\s*include\s*<(?:unistd|fcntl|dlfcn)\.h>|\s*#\s*include\s*<sys/")
# A job body or signer step under a guard of its own, and the folder of the job bodies.
JOB_BODIES = "kernel/jobs/"
JOB_GUARD = re.compile(
    r"\bDWORD\s+Cqem(?:FileJob|DataJob|VerifyJob|Signer)::\w+\s*\([^)]*\)[^{;]*\{\s*"
    r"(?:try\s*\{|return\s+(?:qem::)?Guard\w*\s*\()")
# The shown-document digest item written on a job and read back from it within one function.
DIGEST_WRITE = re.compile(r"(\w+)\s*(?:\.|->)\s*SetString\s*\(\s*QEMJOB_NP_DATADIGEST\b")
DIGEST_READ = r"\b%s\s*(?:\.|->)\s*GetString\s*\(\s*QEMJOB_NP_DATADIGEST\b"
# The signer's own files, and its reads of the values the road carries to it.
SIGNER_FILE = re.compile(r"^kernel/jobs/signer\w*\.cpp$")
ROAD_ITEM_READ = re.compile(
    r"(?:\.|->)\s*Get(?:String|Number)\s*\(\s*"
    r"(QEMJOB_NP_(?:DATADIGEST|INPUTFILENAME|SIGNATUREFORMAT|TOKEN_CONTAINER))\b")
# The C library's number calls that follow LC_NUMERIC, and the one helper that may make them.
NUMBER_HELPER = "platform/os/number_text.cpp"
# A printf or scanf conversion ("%%" is none); a float one ends in f, e, g or a.
CONVERSION = re.compile(r"%(?:%|(?:\d+\$)?[-+ #0'*]*(?:\d+|\*)?(?:\.(?:\d+|\*)?)?"
                        r"(?:hh|h|ll|l|L|q|j|z|t)?([A-Za-z]))")
FLOAT_CONVERSIONS = set("fFeEgGaA")
PRINTF_FAMILY = {"printf", "fprintf", "sprintf", "snprintf", "vprintf", "vfprintf", "vsprintf",
                 "vsnprintf", "dprintf", "vdprintf", "asprintf", "vasprintf", "syslog",
                 "wprintf", "fwprintf", "swprintf", "vwprintf", "vfwprintf", "vswprintf"}
SCANF_FAMILY = {"scanf", "fscanf", "sscanf", "vscanf", "vfscanf", "vsscanf", "wscanf", "fwscanf",
                "swscanf"}
# A function of the tree that takes a format and its values: (const char* format, ...), a
# parameter pack or a va_list after it; or one declared with the printf format attribute.
FORMAT_WRAPPER = re.compile(
    r"\b(\w+)\s*\((?:[^()]*,)?\s*const\s+char\s*\*\s*\w*\s*,\s*"
    r"(?:\.\.\.|(?:auto|typename|class|\w+)\s*(?:&&|&)?\s*\.\.\.\s*\w+|(?:std::)?va_list\s*\w*)\s*\)")
FORMAT_ATTRIBUTE = re.compile(r"\b(\w+)\s*\([^()]*\)[^;{]*__attribute__\s*\(\(\s*format\s*\(\s*"
                              r"(?:__)?printf")
STRING_LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
FORMAT_CONSTANT = re.compile(r"\b(\w+)\s*(?:\[\s*\d*\s*\])?\s*=\s*((?:(?:u8|u|U|L)?\"(?:[^\"\\\n]|\\.)*\"\s*)+)[;,]")
TEXT_TO_NUMBER = re.compile(r"\b(strtod|strtof|strtold|atof|wcstod|wcstof|wcstold|stod|stof|stold)\s*\(")
TO_STRING = re.compile(r"\b(?:to_string|to_wstring)\s*\(")
# What a file may hold of the rule, looked for before the file is read closely.
NUMBER_CALL_HINT = re.compile(r"%[-+ #0'*\d.$]*[hlLqjzt]*[fFeEgGaA]|\b(?:strto|wcsto|atof|sto(?:d|f|ld)\b|to_w?string)"
                              r"|\.\.\.|va_list|__attribute__")
FLOAT_LITERAL = re.compile(r"(?<![\w.])(?:\d+\.\d*|\.\d+|\d+[eE][-+]?\d+)(?:[eE][-+]?\d+)?[fFlL]?(?![\w.])"
                           r"|\b(?:static_cast\s*<\s*|\(\s*)(?:long\s+)?(?:double|float)\s*(?:>|\))"
                           r"|\b(?:double|float)\s*\(|\b(?:M_PI|HUGE_VAL|NAN|INFINITY)\b")
FLOAT_NAME = re.compile(r"\b(?:long\s+)?(?:double|float|qreal)\s*(?:const\s*)?[&*]?\s*(\w+)")


def float_conversion(literal):
    """The first printf or scanf float conversion in a literal's text, or None."""
    for m in CONVERSION.finditer(literal):
        if m.group(1) in FLOAT_CONVERSIONS:
            return m.group(0)
    return None


def plain_call(blank, at):
    """Whether the name at the offset is called as itself or through std::, not as another
    scope's or an object's member."""
    before = blank[max(0, at - 12):at].rstrip()
    return not before.endswith(("::", ".", "->")) or bool(re.search(r"(?:^|[^\w:])(?:::)?(?:std::|::)$", before))


def number_calls(path, raw, wrappers, format_calls):
    """The locale-dependent number calls of a file other than formats, as (line, key); its calls
    given a float format go into format_calls (they are told once the tree's wrappers are
    known), and its printf-style functions into wrappers."""
    if not NUMBER_CALL_HINT.search(raw):
        return []
    code, blank = masked(raw)
    found = []
    if "..." in blank or "va_list" in blank:
        wrappers.update(FORMAT_WRAPPER.findall(blank))
    if "__attribute__" in blank:
        wrappers.update(FORMAT_ATTRIBUTE.findall(blank))
    formats = []  # the offset of each float format: a literal, or a name given one here
    if "%" in code:
        for m in STRING_LITERAL.finditer(blank):
            if not float_conversion(code[m.start(1):m.end(1)]):
                continue
            formats.append(m.start())
            named = re.search(r"\b(\w+)\s*(?:\[\s*\d*\s*\])?\s*=\s*$", blank[max(0, m.start() - 120):m.start()])
            if named:
                formats.extend(p.start() for p in re.finditer(r"\b%s\b" % named.group(1), blank)
                               if p.start() > m.start())
    for at in sorted(set(formats)):
        call = enclosing_call(blank, at)
        if call:
            format_calls.append((path, line_of(raw, at), call[0], call[1]))
    for m in TEXT_TO_NUMBER.finditer(blank):
        if plain_call(blank, m.start()):
            found.append((line_of(raw, m.start(1)), m.group(1)))
    names = None
    for m in TO_STRING.finditer(blank):
        if not plain_call(blank, m.start()):
            continue
        names = set(FLOAT_NAME.findall(blank)) if names is None else names
        argument = blank[m.end():block_end(blank, m.end(), "(", ")") - 1]
        if FLOAT_LITERAL.search(code[m.end():m.end() + len(argument)]) or \
                any(n in names for n in re.findall(r"(?<![\w.>:])[A-Za-z_]\w*\b", argument)):
            found.append((line_of(raw, m.start()), "to_string"))
    return sorted(set(found))


# The C library's case calls that follow LC_CTYPE, and the one road for keys, names and tokens.
CASE_HELPER = "platform/os/ascii_case.cpp"
LOCALE_CASE = re.compile(r"\b(tolower|toupper|towlower|towupper|strn?casecmp|wcsn?casecmp|strcasestr)(?:_l)?\b")
# Calls on text a person reads, which keep the locale's own case rules: (path, the call as
# written, blanks squeezed) -> why. One call each.
KEPT_LOCALE_CASE = {
}


def case_calls(path, raw):
    """The locale's case calls of a file, as (line, key): a call's key is its text, blanks
    squeezed; a name passed (to std::transform, say) is its own key."""
    if not LOCALE_CASE.search(raw):
        return []
    code, blank = masked(raw)
    found = []
    for m in LOCALE_CASE.finditer(blank):
        if not plain_call(blank, m.start()):
            continue
        start = m.start()
        scope = re.search(r"(?:\bstd\s*)?::\s*$", blank[max(0, start - 8):start])
        if scope:
            start -= len(scope.group(0))
        after = re.match(r"\s*\(", blank[m.end():])
        end = block_end(blank, m.end() + after.end(), "(", ")") if after else m.end()
        key = squeeze(code[start:end])
        if (path, key) not in KEPT_LOCALE_CASE:
            found.append((line_of(raw, m.start()), key))
    return found


# German in shown texts: the letters and words of the tests' list (one list, read from it).
GERMAN_WORDS_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testing",
                                   "german_words.h")
ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{1,2}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|[0-7]{1,3}|.)", re.S)
# The catalogue's own roads: a literal given to one is a catalogue's source text.
TRANSLATION_CALLS = {"tr", "translate", "qsTr", "QT_TR_NOOP", "QT_TR_NOOP_UTF8", "QT_TRANSLATE_NOOP",
                     "QT_TRANSLATE_NOOP_UTF8", "trUtf8"}
TRANSLATION_WRAPPER = re.compile(r"\b(\w+)\s*\(\s*const\s+char\s*\*\s*\w+\s*\)\s*(?:const\s*)?\{\s*return\s+"
                                 r"(?:\w+::)*(?:translate|tr)\s*\(")
# Tables of shown texts in code, each language's column beside the other's: the language
# tables themselves.
TEXT_TABLES = {
    "report/report_text_table.cpp",  # the verification report's German and English texts
    "platform/gaeb/model/message_texts.cpp",  # the GAEB messages' German forms
    "desktop/version_dialog/version_texts.h",  # the version dialog's four string tables
    "desktop/kernel_host/host_messages.h",  # the kernel host's messages, German and English
    "tender/tools/pelmocheck/verifier_texts.cpp",  # the verifier's German, English and French rows
    "tools/update/update_texts.cpp",  # the update tool's German and English rows
    "core/base/language_texts.cpp",  # the core library's German, deuSEMk's (and engSEMk's numbers)
}
# The diagnostic log's calls: what they write nobody is shown.
LOG_CALL = re.compile(r"^(?:Log\w*|\w+Log|WriteLine|LOG4CXX_\w+)$")
# A numbered text's built-in German, which the language modules replace by its number: a row
# {number, "text" ...} or a lookup's default Text(number, "text").
NUMBERED_DEFAULT = re.compile(r"[{(]\s*(\d+|0x[0-9A-Fa-f]+|k[A-Z]\w*)[uUlL]*\s*,\s*$")

# Folders whose German literals stay, and why: whole programs German by design.
LITERAL_GERMAN = {
    # The tendering tools that are German by design: the diagnosis kit, the bill printer and the
    # clean-up tools.
    "tender/tools/diagkit/": "German by design",
    "tender/tools/lvprint/": "German by design",
    "tender/tools/kavr/": "German by design",
    "tools/setupclean/": "German by design (the clean-up tool kavr_dazaduvo)",
    # The GAEB converter the print tool runs: no language choice; its usage, its messages and the
    # check's report in the converted file's internal data are German like the printout.
    "tender/tools/gaebconv/": "German by design",
}
# Single literals that stay German, by file: data keys the code looks for or replaces in
# texts other components wrote, and names it writes into documents or matches on the screen.
KEPT_LITERALS = {
    # The question catalogue's printout, German whatever the program's language.
    ("tender/qacatalog/catalog_printer.cpp", "zur Ausschreibung %1"): "the printout is German by design",
    ("tender/qacatalog/catalog_printer.cpp", "%1 Ja &nbsp;&nbsp; %2 Nein"): "the printout is German by design",
    # The built-in PIN names, deu2card word for word where the language module is missing.
    ("modules/cardapp/common/user_language.cpp", "Signatur-PIN"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "Signatur PIN"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr qualifizierte elektronische Signatur"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Verschl\u00fcsselung und Authentisierung"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Verschl\u00fcsselung und Anwendung"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Verschl\u00fcsselung"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Authentisierung"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Signaturschl\u00fcssel"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "PIN f\u00fcr Geheimhaltungsschl\u00fcssel"): "a built-in PIN name (deu2card word for word)",
    ("modules/cardapp/common/user_language.cpp", "Verschl\u00fcsselungs-PIN"): "a built-in PIN name (deu2card word for word)",
    # The titles of the middleware's own windows, which the starter looks for on the screen.
    ("desktop/starter/generation3.cpp", "Datei speichern"): "a window title it matches",
    ("desktop/starter/generation3.cpp", " - PIN-Eingabe"): "a window title it matches",
    ("desktop/starter/generation3.cpp", " - Diensteanbieter ausw\u00e4hlen"): "a window title it matches",
    ("desktop/starter/generation3.cpp", " - Beschaffung der Online G\u00fcltigkeitsinformationen"): "a window title it matches",
    ("desktop/starter/generation3.cpp", " - Signatur pr\u00fc"): "a window title it matches",
    ("desktop/starter/generation3.cpp", "Signatur erfolgreich erstellt"): "a window title it matches",
    # The connector's verdicts of 0x2101 and the split, German as all its answers (it takes no
    # language for them; its README tells them so): callers match them.
    ("connector/jobs/pdf_signature_check.cpp", "Die unterschriebenen Bereiche passen nicht zum Dokument."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Der Unterschriftswert ist besch\u00e4digt: er enth\u00e4lt Zeichen, die keine Hexadezimalziffern sind."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Das Dokument wurde nach dem Unterschreiben ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die Unterschrift deckt eine fr\u00fchere Fassung des Dokuments ab; die sp\u00e4teren \u00c4nderungen sind zul\u00e4ssig."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die unterschriebenen Bereiche reichen \u00fcber das Dateiende hinaus."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die unterschriebenen Bytes enden nicht mit einer vollst\u00e4ndigen Fassung des Dokuments."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die Zertifizierung l\u00e4sst keine \u00c4nderungen zu."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die unterschriebene Fassung ist nicht lesbar."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die sp\u00e4teren Fassungen sind nicht lesbar."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Im Trailer wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Objekt %1 wurde ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Objekt %1 wurde gel\u00f6scht."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Objekt %1, auf das die unterschriebene Fassung verweist, wurde nachtr\u00e4glich angelegt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Der Seitenbaum wurde ge\u00e4ndert (Objekt %1)."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Der Dokumentkatalog wurde ersetzt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Im Dokumentkatalog wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Das Formular wurde entfernt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Im Formular wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die Formularfelder wurden entfernt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Ein Formularfeld wurde entfernt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Ein Formularfeld, das kein Unterschriftsfeld ist, wurde hinzugef\u00fcgt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Ein Formularfeld wurde ersetzt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Ein unterschriebenes Feld wurde ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "In einem Unterschriftsfeld wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "In einem Formularfeld wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Eine Seite wurde ersetzt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "In einer Seite wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Die Anmerkungen wurden entfernt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Eine Anmerkung wurde entfernt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Eine Anmerkung wurde hinzugef\u00fcgt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "Eine Anmerkung wurde ersetzt."): "a verdict text the connector answers",
    ("connector/jobs/pdf_signature_check.cpp", "In einer Anmerkung wurde %1 ge\u00e4ndert."): "a verdict text the connector answers",
    # pdfsealer's batch messages word for word and the failed steps' texts of item 0x80001650,
    # which the connector answers and its callers match.
    ("connector/pdf/pdf_fault.cpp", "Ung\u00fcltiges Dokument!"): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Fehlendes Dokument!"): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Unerwarteter Fehler!"): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument ist verschl\u00fcsselt und l\u00e4sst sich nur mit einem Kennwort \u00f6ffnen."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument ist mit einem Verfahren verschl\u00fcsselt, das hier nicht unterst\u00fctzt wird (nur RC4)."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die Datei oder ihr Dokumentkatalog ist nicht lesbar."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die Datei ist kein PDF-Dokument."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument hat kein Formular."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Formular des Dokuments hat keine Feldliste."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die Querverweise des Dokuments sind nicht lesbar."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Der Seitenbaum des Dokuments enth\u00e4lt sich selbst."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Der Trailer des Dokuments ist nicht lesbar."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument l\u00e4sst sich nicht \u00f6ffnen: es ist verschl\u00fcsselt und braucht ein Kennwort oder ein Verfahren, das hier "): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "nicht unterst\u00fctzt wird."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Formular des Dokuments ist fehlerhaft."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die Seite gibt es im Dokument nicht."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Ein Argument ist ung\u00fcltig, oder es ist kein Dokument geladen."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die Namen der Ausgabedateien lassen sich nicht bilden."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument ist nicht lesbar oder hat keine unterschriebenen Bereiche."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Die unterschriebenen Bereiche passen nicht zum Dokument."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Eine Ausgabedatei l\u00e4sst sich nicht schreiben."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Das Dokument wurde nach dem Unterschreiben ge\u00e4ndert."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Eine fr\u00fchere Unterschrift des Dokuments ist nicht g\u00fcltig."): "a message the connector answers",
    ("connector/pdf/pdf_fault.cpp", "Der Unterschriftswert ist besch\u00e4digt: er enth\u00e4lt Zeichen, die keine Hexadezimalziffern sind."): "a message the connector answers",
    # The module table's card names: each card's label, which the connector matches and PKCS#11
    # gives as the token's label.
    ("modules/cardapp/common/cardapp_table.cpp", "SparkassenCard / Geldkarte mit elektronischer Signaturfunktion (SECCOS)"): "a card's name (its label)",
    ("modules/cardapp/common/cardapp_table.cpp", "Varentek-Karte"): "a card's name (its label)",
    ("modules/cardapp/common/cardapp_table.cpp", "D4UreZed-Karte"): "a card's name (its label)",
    ("modules/cardapp/common/cardapp_table.cpp", "medisign-Karte"): "a card's name (its label)",
    ("modules/cardapp/common/cardapp_table.cpp", "Signtrust-Karte"): "a card's name (its label)",
    ("modules/cardapp/common/cardapp_table.cpp", "PKS-Karte"): "a card's name (its label)",
    # The readers' failure lines, which go only to their log.
    ("pdf/document/reader_errors.h", "Fehler beim Lesen des cross-reference-streams an Adresse 0x%.8x !"): "a log line",
    ("pdf/document/reader_errors.h", "Fehler beim Lesen des startxref-Wertes an Adresse 0x%.8x !"): "a log line",
    ("pdf/document/reader_errors.h", "Fehler beim Lesen von %%%%EOF an Adresse 0x%.8x !"): "a log line",
    ("pdf/document/reader_errors.h", "Fehler beim Lesen des trailer-dictionary an Adresse 0x%.8x !"): "a log line",
    ("pdf/document/reader_errors.h", "Fehler beim Lesen des trailer-streams an Adresse 0x%.8x !"): "a log line",
    # The batch listener's messages, kept by a listener nobody reads.
    ("pdf/pdfsealer/error_handlers.cpp", "Ung\u00fcltiges Dokument!"): "a message never shown",
    ("pdf/pdfsealer/error_handlers.cpp", "Fehlendes Dokument!"): "a message never shown",
    ("pdf/pdfsealer/error_handlers.cpp", "Kein Zertifikat-Token angegeben!"): "a message never shown",
    ("pdf/pdfsealer/error_handlers.cpp", "Unerwarteter Fehler!"): "a message never shown",
    ("pdf/pdfsealer/error_handlers.cpp", "Unbekannter Fehler!"): "a message never shown",
    # The kit's refusals, deuView 1359 and 1360 word for word (the viewer shows those).
    ("platform/pdfkit/pdf_secure.h", "Die Querverweistabelle des Dokuments ist fehlerhaft; das Dokument wird nicht signiert."): "a built-in refusal (deuView 1359 or 1360 word for word)",
    ("platform/pdfkit/pdf_secure.h", "Das Dokument ist mit AES verschl\u00fcsselt; eine Signatur kann nur in ein unverschl\u00fcsseltes oder "): "a built-in refusal (deuView 1359 or 1360 word for word)",
    ("platform/pdfkit/pdf_secure.h", "RC4-verschl\u00fcsseltes Dokument geschrieben werden."): "a built-in refusal (deuView 1359 or 1360 word for word)",
    ("platform/pdfkit/pdf_secure.h", "Der Seitenbaum des Dokuments enth\u00e4lt sich selbst; das Dokument wird nicht signiert."): "a built-in refusal (deuView 1661 word for word)",
    # The registration's texts built in where its language module is missing.
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Die globale PIN dieser NetKey-Karte wurde noch nicht freigeschaltet!    "): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Starten Sie bitte den Varentek-Kartenassistenten und schalten Sie dort zuerst die globale "): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "PIN frei, da die Karte sonst nicht verwendet werden kann."): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Der verwendete Schl\u00fcssel hat eine falsche L\u00e4nge! "): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Die NetKey-Karte muss einmalig f\u00fcr die Verwendung vorbereitet werden.    "): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Geben Sie bitte daf\u00fcr im n\u00e4chsten Schritt Ihre globale PIN ein!"): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Die Signaturkarte enth\u00e4lt bereits abgelaufene bzw. in K\u00fcrze ablaufende "): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Die Signaturkarte enth\u00e4lt bereits abgelaufene Signaturzertifikate."): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Die Signaturkarte enth\u00e4lt Signaturzertifikate, die in K\u00fcrze ablaufen."): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Pr\u00fcfen Sie bitte die Zertifikatsg\u00fcltigkeit!"): "a built-in text (deuSEMk word for word)",
    ("modules/validation/qemRegCert/regcert_texts.cpp", "Soll diese Warnung beim n\u00e4chsten Einlegen der Karte erneut angezeigt werden?"): "a built-in text (deuSEMk word for word)",
    ("pdf/pdfsealer/pdfsealer_ids.h", "Die Signatur ist gr\u00f6\u00dfer als der Platz, den das Dokument f\u00fcr sie freih\u00e4lt!"): "batch error 11's text, which the connector answers (the viewer shows deuView 1358)",
    ("pdf/pdfsealer/pdfsealer_ids.h", "Wollen Sie eine sichtbare Signatur erstellen?"): "the built-in question (deuView 1361 word for word)",
    # The report matches the kernel's German description lines and trust basis to replace them.
    ("report/report_xml_writer.cpp", "Unterschrift:"): "a key of the kernel's description",
    ("report/report_xml_writer.cpp", "Zertifizierungsunterschrift:"): "a key of the kernel's description",
    ("report/report_xml_writer.cpp", "Das Dokument wurde nach dem Unterschreiben ge\u00e4ndert."): "a key of the kernel's description",
    ("report/report_xml_writer.cpp", "Vertrauensbasis:"): "a key of the kernel's check text",
    ("report/report_xml_writer.cpp", "- Vertrauensbasis: EU-QC-konform, "): "replaces the German key in German",
    ("report/report_input.cpp", "G\u00fcltigkeit:"): "a key of the kernel's check text",
    # Stored PIN names the registration store repairs (the names German installations wrote).
    ("modules/validation/qemRegCert/card_repairs.cpp", "Signatur-PIN"): "a stored name it matches",
    # Signature field names and the reason written into the signed PDF (the document's data).
    ("connector/jobs/pdf_sign_flow.cpp", "Signatur"): "the PDF's reason entry",
    ("pdf/pdfsealer/prepare_step.cpp", "Unterschrift "): "a field name in the document",
    ("pdf/pdfsealer/search_fields.cpp", "Unterschrift"): "a field name in the document",
    ("platform/pdfkit/pdf_sign.cpp", "Zeitstempel"): "a field name in the document",
    ("platform/pdfkit/pdf_sign.cpp", "Unterschrift"): "a field name in the document",
    ("pdf/writer/document_update_objects.cpp", "Unterschrift %d"): "a field name in the document",
    ("pdf/writer/document_update_objects.cpp", "Unterschrift"): "a field name in the document",
    # The shared-memory name the programs agree on, a folder name of the tender packages, and
    # samples that measure the widest letters.
    ("viewer/ui/file_info_dialog.h", "- gesichert \u00fc"): "a name the programs agree on",
    ("viewer/ui/file_info_dialog.h", "bergebene Daten -"): "a name the programs agree on",
    ("tender/signer/ui/recipient_certificates.cpp", "heftung1/Er\u00f6ffnungsberechtigte"): "a folder name of the package",
    ("viewer/ui/page_view.cpp", "XX\u00d6\u00d6yy\u00d6\u00d6XX"): "a measuring sample",
    ("viewer/ui/thumbs_view.cpp", "XX\u00d6\u00d6yy\u00d6\u00d6XX"): "a measuring sample",
    # The PIN name item of the PIN change job: the kernel finds the PIN by its list entry and
    # shows the card's own name.
    ("p11/sign_decrypt.cpp", "Signatur-PIN"): "a job item the kernel does not show",
    # Card names the card applications give (the cards' labels, matched and given to PKCS#11),
    # and the medical-service card's name the registration writes into the card and matches.
    ("modules/cardapp/qem2dbnk/qem2dbnk.cpp", "Signaturkarte der Bundesnotarkammer"): "a card's name",
    ("modules/cardapp/qem2ds3/qem2ds3.cpp", "SparkassenCard / GeldKarte mit elektronischer Signaturfunktion (SECCOS)"): "a card's name",
    ("modules/cardapp/qem2ds3/qem2ds3.cpp", "Unpersonalisierte Signaturkarte (Karte ohne Zertifikate)"): "a card's name",
    ("modules/cardapp/qem2pks/qem2pks.cpp", "TeleSec-PKS-Karte"): "a card's name",
    ("modules/validation/qemRegCert/card_repairs.cpp", "MDK-Karte"): "a stored card name",
    ("modules/validation/qemRegCert/store_registration.cpp", "MDK-Karte"): "a stored card name it matches",
    # The PIN-pad window's built-in labels, deu0ccid 2, 5 and 6 word for word, for where the token
    # module's text function has none.
    ("modules/token/pinpad_prompt.cpp", "Erforderliche Pin: "): "a built-in label (deu0ccid 2)",
    ("modules/token/pinpad_prompt.cpp", "Karte: "): "a built-in label (deu0ccid 5)",
    ("modules/token/pinpad_prompt.cpp", "Kartenleser: "): "a built-in label (deu0ccid 6)",
    # The card manager's card names by their answer to reset: the cards' own names.
    ("tender/libs/card/card_mgr.cpp", "STARCOS SPK2.3-Karte"): "a card's name",
    ("tender/libs/card/card_mgr.cpp", "MICADO-Karte"): "a card's name",
    # The texts standing in for a stream's undecodable or empty data: data its readers parse.
    ("pdf/syntax/pdf_ids.h", "Die Daten konnten nicht decodiert werden!"): "stands in for stream data",
    ("pdf/syntax/pdf_ids.h", "Die Daten haben die L\u00e4nge 0!"): "stands in for stream data",
    # The GAEB library's progress labels are German, as its others ("GAEB 90 lesen").
    ("platform/gaeb/gaeb_model.cpp", "Transfer der GAEB Inhalte"): "the library's German progress label",
    # Shown when the viewer's language modules are missing, so not from them (English beside it).
    ("viewer/app/view_app.cpp", "Resourcen-DLL nicht gefunden. Das Programm wird beendet."): "shown without language modules",
    # The signer line of the description the report matches ("Unterschrift:").
    ("viewer/doc/doc_jobs.cpp", "  Unterschrift: "): "a key of the report's description",
    # A bidder text complement without a statement: the marker the editor writes into the bid and
    # the completeness check finds again.
    ("tender/bidding/forms/complement_editor.cpp", "<span>keine Angabe</span>"): "the marker written into the bid",
    ("tender/bidding/calc/completion.cpp", "keine angabe"): "the marker it matches",
    # The upload's exception for a source it cannot open, which no box shows (its one caller hands
    # it a buffer that opens).
    ("tender/signer/service/lerf_soap.h", "Fehler beim \u00d6ffnen des QIODevice"): "an exception's text, never shown",
}

# The calls that show their text argument to the user: message boxes, the texts of windows,
# labels, buttons, tabs, menus and lists, tool tips, status lines, file dialogs' captions.
SHOWN_CALLS = {
    "information", "warning", "critical", "question", "about", "QMessageBox", "MessageBoxA",
    "MessageBoxW", "AfxMessageBox", "CqemKernelMessageBox", "qemMessageBox", "setText",
    "setWindowTitle", "setToolTip", "setStatusTip", "setWhatsThis", "setPlaceholderText",
    "setInformativeText", "setDetailedText", "showMessage", "setTabText", "addTab", "setTitle",
    "setLabelText", "setHeaderLabels", "setItemText", "addItem", "addAction", "addMenu",
    "setButtonText", "QLabel", "QPushButton", "QAction", "QCheckBox", "QRadioButton", "QGroupBox",
    "QMenu", "SetWindowTextA", "SetDlgItemTextA", "getOpenFileName", "getSaveFileName",
    "getExistingDirectory", "getText",
    # Qt's other shown texts: progress dialogs, tree, table and list items, headers, tool tips,
    # input dialogs, wizard pages, tabs and text views.
    "QProgressDialog", "setCancelButtonText", "QTreeWidgetItem", "QTableWidgetItem", "QListWidgetItem",
    "QStandardItem", "setHeaderLabel", "setHorizontalHeaderLabels", "setVerticalHeaderLabels",
    "showText", "setSubTitle", "insertItem", "insertItems", "addItems", "insertTab", "setTabToolTip",
    "getItem", "getInt", "getDouble", "getMultiLineText", "QToolButton", "QCommandLinkButton",
    "QFileDialog", "QInputDialog", "setPlainText", "appendPlainText", "setHtml",
}
# German told by the shape of its words where no listed word or letter gives it away: nouns in
# -ung, -heit, -keit, -schaft, adjectives in -lich, verbs in -ieren, participles with ge- (also
# after a separable prefix: "abgebrochen").
GERMAN_SHAPE = re.compile(
    r"(?<![A-Za-z\u00c0-\u024f])(?:[A-Za-z\u00c0-\u024f]{3,}(?:ungen|ung|heiten|heit|keiten|keit|schaft|lichen|liche|licher|lich|ieren|ierte|iert)"
    r"|(?:ab|an|auf|aus|ein|vor|zu|mit|nach|weg|fest|zur\u00fcck)?ge[a-z\u00e4\u00f6\u00fc\u00df]{3,}(?:t|en))(?![A-Za-z\u00c0-\u024f])")
# Wrappers that only make a string of a literal: the call that shows it is the next one out.
STRING_WRAPPERS = {"QStringLiteral", "QString", "QLatin1String", "QLatin1StringView", "fromUtf8",
                   "fromLatin1", "fromStdString", "fromLocal8Bit", "string", "CqemString", "QStringList"}
# The words that make a text an English sentence.
ENGLISH_WORDS = re.compile(
    r"(?<![A-Za-z])(?:the|is|are|was|not|could|cannot|can't|please|of|to|for|with|no|and|has|"
    r"have|be|been|this|failed|error|invalid|unknown|select|open|save|cancel|file|found)(?![A-Za-z])",
    re.I)
# Single literals shown in English whatever the language, by file, and why.
KEPT_ENGLISH = {
    # The translation table's own fault box, shown when no catalogue could be loaded at all.
    ("tender/signer/gui_util/translator_table.cpp", "no modules set"): "no catalogue to take it from",
    # Shown beside its German when the viewer's language modules are missing.
    ("viewer/app/view_app.cpp", "Resource DLL not found. Program will shut down."): "shown without language modules",
}


def german_lists(tree):
    """The German letters and words of the tests' list: the checker's own tree's, else the
    checked tree's."""
    for path in (GERMAN_WORDS_HEADER, os.path.join(tree, "testing", "german_words.h")):
        if os.path.isfile(path):
            with open(path, errors="replace") as f:
                text = f.read()
            break
    else:
        return [], None
    letters = re.search(r"kLetters\[\]\s*=\s*\{(.*?)\};", text, re.S)
    words = re.search(r"kWords\[\]\s*=\s*\{(.*?)\};", text, re.S)
    letter_list = [literal_text(m.group(1)) for m in STRING_LITERAL.finditer(letters.group(1))] if letters else []
    word_list = [m.group(1) for m in STRING_LITERAL.finditer(words.group(1))] if words else []
    # As the tests tell a word: not within a word, not after a dot (an extension such as ".der");
    # nor beside a slash or an underscore (paths and names).
    pattern = re.compile(r"(?<![A-Za-z\u0080-\uffff./_\\])(?:%s)(?![A-Za-z\u0080-\uffff/_])"
                         % "|".join(sorted((re.escape(w) for w in word_list), key=len, reverse=True))) if word_list else None
    return letter_list, pattern


def literal_text(inside):
    """A C literal's contents as text: escapes resolved (the bytes of \\x.. as UTF-8, \\n and the
    like as blanks)."""
    out = bytearray()
    at = 0
    for m in ESCAPE.finditer(inside):
        out += inside[at:m.start()].encode()
        e = m.group(1)
        if e[0] == "x":
            out.append(int(e[1:], 16))
        elif e[0] in "uU" and len(e) > 1:
            out += chr(int(e[1:], 16)).encode(errors="replace")
        elif e[0] in "01234567":
            out.append(int(e, 8) & 0xFF)
        elif e in "nrtvfab":
            out += b" "
        else:
            out += e.encode()
        at = m.end()
    out += inside[at:].encode()
    return out.decode(errors="replace")


def listed(path, names):
    return next((name for name in names if path == name or (name.endswith("/") and path.startswith(name))), None)


class ShownTexts:
    """What of a file reaches the screen: the literals given to a shown call (directly, through a
    string wrapper, or held first in a name or a table a shown call is given), and the
    log-named calls of the tree that show a box."""

    def __init__(self, raw, showing_logs):
        self.raw = raw
        self.blank = masked(raw)[1]
        self.showing_logs = showing_logs
        self.names = None

    def call(self, at):
        """The call around the literal at the offset that shows it, or None."""
        name = shown_call(self.blank, at)
        if name in SHOWN_CALLS or name in self.showing_logs:
            return name
        holder = held_by(self.blank, at)
        if holder and holder in self.shown_names():
            return holder
        return None

    def shown_names(self):
        """The names a shown call is given (a table's through its loop variable too)."""
        if self.names is None:
            blank, names = self.blank, set()
            calls = re.compile(r"\b(%s)\s*\(" % "|".join(sorted(SHOWN_CALLS | self.showing_logs)))
            for m in calls.finditer(blank):
                if blank[max(0, m.start() - 2):m.start()] == "::" and m.group(1) in ("QString", "string"):
                    continue
                for _, argument in call_arguments(blank, m.end()):
                    if re.search(r"\b(?:%s)\s*\(" % "|".join(TRANSLATION_CALLS), argument):
                        continue  # a catalogue's text
                    for n in re.finditer(r"(?<![\w.>:])([A-Za-z_]\w*)\b(?!\s*\()", argument):
                        names.add(n.group(1))
            # A loop's variable stands for the table it runs over.
            for m in re.finditer(r"\bfor\s*\([^:;()]*?\b(\w+)\s*:\s*(\w+)\s*\)", blank):
                if m.group(1) in names:
                    names.add(m.group(2))
            self.names = names
        return self.names


def opening_bracket(blank, j, stop=""):
    """The offset of the bracket still open at offset j (scanning back from j itself); -1 when none
    is, or when a character of stop stands outside brackets before it."""
    depth = 0
    while j >= 0:
        c = blank[j]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                return j
            depth -= 1
        elif c in stop and depth == 0:
            return -1
        j -= 1
    return -1


def held_by(blank, at):
    """The name a literal is held in before it is used: a variable or constant it initialises (through
    string wrappers), or the table whose rows hold it; None for a literal given to a call."""
    i = at
    for _ in range(8):
        before = blank[:i].rstrip()
        if before.endswith("=") and not before.endswith(("==", "!=", "<=", ">=")):
            m = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*$", before[:-1])
            return m.group(1) if m else None
        if not before.endswith(("{", ",", "(")):
            return None
        j = opening_bracket(blank, len(before) - 1 - before.endswith(","), ";")
        if j < 0:
            return None
        word = re.search(r"(\w+)\s*(?:<[^<>;]*>\s*)?$", blank[:j])
        if blank[j] == "(":
            if not word or word.group(1) not in STRING_WRAPPERS:
                return None
            i = word.start()
            continue
        # A brace: an initialiser's (name = {, name{), or a row's inside another.
        if word and not re.search(r"=\s*$", blank[:j]) and word.group(1) not in STRING_WRAPPERS:
            return word.group(1)
        i = j
    return None


def showing_log_calls(tree, paths):
    """The tree's functions named like a log call whose bodies show a box or a window's text."""
    shows = re.compile(r"\b(?:%s)\s*\(" % "|".join(sorted(SHOWN_CALLS)))
    found = set()
    for path in paths:
        raw = source_text(tree, path)
        if "Log" not in raw and "WriteLine" not in raw:
            continue
        blank = None
        for m in re.finditer(r"\b(\w*Log\w*|WriteLine)\s*\([^()]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{", raw):
            if not LOG_CALL.match(m.group(1)):
                continue
            blank = masked(raw)[1] if blank is None else blank
            body = blank[m.end():block_end(blank, m.end(), "{", "}") - 1]
            if shows.search(body):
                found.add(m.group(1))
    return found


def german_texts(path, raw, lists, shown=None, asked=None):
    # asked: the offsets of the text numbers the file asks of the language modules (the text
    # table rule's); a numbered default passes only beside one of them.
    """The lines of literals holding German, as (line, key): outside the tables, translation
    calls and #include lines. A literal that reaches the screen is German by the shape of its
    words too (GERMAN_SHAPE)."""
    letters, words = lists
    if (not letters and words is None) or path in TEXT_TABLES:
        return []
    shown = shown or ShownTexts(raw, set())
    found, blank, wrappers = [], None, None
    # A literal continued over lines ("..." "...") is one literal: its later parts stand where
    # its first does (a numbered default's, a call's argument).
    first, last_end = 0, -1
    for kind, begin, end, inside in lexed(raw):
        if kind not in ('"', "raw"):
            continue
        first = first if last_end >= 0 and not raw[last_end:begin].strip() else begin
        last_end = end
        start = raw.rfind("\n", 0, begin) + 1
        if re.match(r"\s*#\s*include\b", raw[start:begin]):
            continue
        text = raw[inside[0]:inside[1]] if kind == "raw" else literal_text(raw[inside[0]:inside[1]])
        listed_german = any(letter in text for letter in letters) or (words and words.search(text))
        if not listed_german and not GERMAN_SHAPE.search(text):
            continue
        if len(text.strip()) <= 1 or (path, text) in KEPT_LITERALS:
            continue  # one letter (a character table's), or a literal kept with its reason
        if blank is None:
            blank = shown.blank
            wrappers = TRANSLATION_CALLS | set(TRANSLATION_WRAPPER.findall(blank))
        call = enclosing_call(blank, first)
        if call and call[0] in wrappers:
            continue
        default = NUMBERED_DEFAULT.search(blank[max(0, first - 80):first])
        if default and (asked is None or max(0, first - 80) + default.start(1) in asked):
            continue  # a built-in default of a number asked of the language modules
        if call and LOG_CALL.match(call[0]) and call[0] not in shown.showing_logs:
            continue
        if not listed_german and not shown.call(first):
            continue  # German by its shape only where it is shown
        found.append((line_of(raw, begin), None))
    return found


def shown_call(blank, at):
    """The call that shows the literal at the offset: the innermost call around it, or the next
    one out where that only makes a string of it or a list of strings ({...} among the
    arguments)."""
    for _ in range(4):
        call = enclosing_call(blank, at)
        if call and call[0] not in STRING_WRAPPERS:
            return call[0]
        i = opening_bracket(blank, at - 1)
        if i < 0:
            return None
        if not call:
            # A brace list given to a call (or a string wrapper's list): the call around it.
            before = blank[:i].rstrip()
            if blank[i] != "{" or not (before.endswith(("(", ",")) or
                                       re.search(r"\b(?:%s)$" % "|".join(STRING_WRAPPERS), before)):
                return None
        at = i
    return None


def english_texts(path, raw, shown=None):
    """The lines of English sentences that reach the screen: given as literals to a call that
    shows them, or held first in a name or a table a shown call is given."""
    if path in TEXT_TABLES:
        return []
    found = []
    for kind, begin, end, inside in lexed(raw):
        if kind not in ('"', "raw"):
            continue
        text = raw[inside[0]:inside[1]] if kind == "raw" else literal_text(raw[inside[0]:inside[1]])
        if len(re.findall(r"[A-Za-z]{2,}", text)) < 2 or not ENGLISH_WORDS.search(text):
            continue
        if (path, text) in KEPT_ENGLISH:
            continue
        shown = shown or ShownTexts(raw, set())
        call = enclosing_call(shown.blank, begin)
        if call and call[0] in TRANSLATION_CALLS:
            continue
        if shown.call(begin):
            found.append((line_of(raw, begin), None))
    return found

SKIPPED_TOP = {"bench", "testing"}
SKIPPED_ANY = {"tests", "testing", "fixtures"}
GRAPH = ([], [])  # the include graph's component order and its upward edges, set by scan

# The files that define result codes, ids and the one success test (of HRESULTs too).
CONTRACT = re.compile(r"^platform/contract/|^platform/os/win_errors\.h$")
# Numbers of another contract that equal a suite result code or a kept failure, as (file, name).
OTHER_CONTRACT_CODES = {
    # qemP11's own answer of its data-object reader, which C_GetAttributeValue turns into the
    # PKCS#11 code and hands no further.
    ("p11/p15_data_objects.h", "kP15NotReadable"),
    # 0xE100FFF2, each component's own failure named after its case (the contract's names: the
    # kernel's jobs answer it as kQemStatusNoAnswer, its start-up as kQemStatusStartupFailed): the connector's calls without a job server, two steps of the
    # CMS code, a switched-off ("ignore") time-stamp or OCSP module, the registry store module
    # without a store, the job server without a kernel, and the viewer's exit code.
    ("connector/connection/connector_ids.h", "QEM_E_NO_JOB_SERVER"),
    ("core/cms/cms_content.cpp", "kSignatureFailure"),
    ("core/cms/signer_info.cpp", "kDigestInfoFailure"),
    ("modules/timestamp/common/timestamp_ids.h", "QEM_E_NO_SERVICE"),
    ("modules/validation/common/validation_ids.h", "QEM_E_NO_SERVICE"),
    ("modules/validation/qemRegCert/cert_store.cpp", "kNoOpenStore"),
    ("platform/suite/jobserver/kernel_road.cpp", "kKernelNotAvailable"),
    ("viewer/ui/viewer_ids.h", "kExitNotShown"),
    # 0xE100FFF4 (the kernel's jobs: kQemStatusAborted, the user chose Abort): the download
    # library's "the data equals the compare data" and the CRL module's "the local list is
    # current", which it makes of that answer for its own lookup.
    ("modules/support/download/download.h", "QEM_E_DATA_EQUAL"),
    ("modules/crl_module/sol_settings.h", "QEM_E_CRL_CURRENT"),
}
# Failures outside the job results that more than one component answers: a further name must be
# either the one above or another contract's, listed.
KEPT_FAILURES = (0xE100FFF2, 0xE100FFF4)
# A job's name: the contract's spelling, or one with "Job" before a word (kJobTransmit,
# kQemJobBankingAuthenticate).
JOB_NAME = re.compile(r"^QEMJOB_JOB_|Job(?=[A-Z_0-9])")
CONTRACT_JOB = re.compile(r"\b(QEMJOB_JOB_\w+)\s*=\s*0x([0-9A-Fa-f]+)")


def SuiteResultValue(value):
    """A job result beside QEM_S_OK, a card answer, a verification status word or a kept
    failure: the codes the second-code rule keeps."""
    return (value >> 8 in (0x210000, 0xE14010) or (value & 0x3FFFF000) == 0x21002000
            or value in KEPT_FAILURES)


# The note helpers themselves: their catch (...) classifies the fault being noted.
NOTE_HELPERS = {"core/base/guard.cpp", "platform/os/fault.cpp", "tender/libs/util/caught.cpp"}

NOTE = re.compile(r"\bthrow\b|Caught\s*\(|NoteCaught\s*\(|GuardFailed\s*\(|CaughtWin32Error\s*\("
                  r"|current_exception\s*\(|LOG4CXX_|(?<![\w.>:])Log\s*\(")
STATUS_NAME = (r"(?:\*?plResult|lResult|result|status|rc|hr|lrc|\w+Result|\w+Status)")
SIGNED_READING = re.compile(
    r"static_cast<\s*(?:LONG|long|HRESULT|std::int32_t|int32_t)\s*>\s*\([^()]*(?:\([^()]*\))?[^()]*\)"
    r"\s*(?:>|>=|<|<=)\s*0\b(?!x)")
NAME_TEST = re.compile(r"(?<![\w.>])" + STATUS_NAME + r"\s*(?:>|<=)\s*0\b(?!x)"
                       r"|(?<![\w.>])" + STATUS_NAME + r"\s*>=\s*0\s*&&")
JOB_OPEN = re.compile(r"(?:\.|->)SetJob\s*\(")
JOB_CLOSE = re.compile(r"(?:\.|->)CloseJob\s*\(")
JOB_ROAD = {"core/config/module_job_run.cpp", "core/config/module_client.cpp"}
# The argument counts of a module's entry points.
MODULE_OPEN_ARGUMENTS, MODULE_CLOSE_ARGUMENTS = 4, 3
# A job object's SetJob(job, flags, &result) and CloseJob(flags, &result): the road of a job on
# the job server is CqemJobServerRun; the job server's own files answer them.
SERVER_OPEN_ARGUMENTS, SERVER_CLOSE_ARGUMENTS = 3, 2
JOB_SERVER_ROAD = re.compile(r"^platform/suite/jobserver/")
CALL = re.compile(r"\b\w*(?:SetData|GetData|SetJob)\w*\s*\(")
# A job object's typed member (SetNumber, GetString, WriteText, Number, Text ...): an argument
# that is a bare data id (eight hex digits, 0x8..., 0x9... or 0xF...) is refused.
TYPED_CALL = re.compile(r"(?:\.|->)\s*((?i:set|get|put|read|write)\w*|Number|Text|Bytes|Base64)\s*\(")
BARE_ARGUMENT = re.compile(r"\s*(?:static_cast<\w+>\()?\s*0x([89Ff][0-9A-Fa-f]{7})[uUlL]*\s*\)?\s*")
HEX_ID = re.compile(r"\b0x([0-9A-Fa-f]{4,})[uUlL]*\b")
# A constant's definition: one statement of one or more declarators (a = 0x.., b = 0x..;), or a
# #define of one value.
DECLARATION = re.compile(r"(?m)^[ \t]*(?:inline\s+|static\s+)*(?:constexpr|const)\s+[\w:]+\s+(\w+\s*=[^;{}]*);")
DECLARATOR = re.compile(r"\s*(\w+)\s*=\s*(?:static_cast<\w+>\()?\s*0x([0-9A-Fa-f]+)[uUlL]*\s*\)?\s*$")
DEFINE = re.compile(r"(?m)^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+\(?(?:\(\w+\))?0x([0-9A-Fa-f]+)[uUlL]*\)?[ \t]*(?://.*)?$")
ALIAS_NAME = re.compile(
    r"^\s*(?:inline\s+|static\s+)*(?:constexpr|const)\s+[\w:]+\s+(\w+)\s*=\s*"
    r"(?:static_cast<\w+>\()?\s*(QEM_[SWE]_\w+|platform::suite::k\w+)\b")


# Copied blocks: the window, the shapes a window needs to count as code, a name in a shape.
COPY_WINDOW, COPY_SHAPES = 20, 12
SHAPE_NAME = re.compile(r"\b[A-Za-z_]\w*\b")
SHAPE_WORDS = frozenset(
    "if else for while do return switch case default break continue const auto static constexpr "
    "void bool int char DWORD LONG try catch throw new delete true false nullptr this".split())
ROW = re.compile(r"^\{.*\},?$")


def shapes(text):
    """The significant lines of a text as (line, shape): names replaced, blanks squeezed."""
    found = []
    for number, line in enumerate(text.split("\n"), 1):
        line = " ".join(line.split())
        if not line or line in ("{", "}", "};", "});") or line.startswith("#"):
            continue
        shape = SHAPE_NAME.sub(lambda m: m.group(0) if m.group(0) in SHAPE_WORDS else "N", line)
        found.append((number, shape, bool(ROW.match(line))))
    return found


# The headers that name ids (and the contract's).
IDS_HEADER = re.compile(r"_ids\.h$|^platform/contract/")


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def seen_headers(path, includes):
    """The ids headers a file sees: those it includes, and those they include in turn."""
    seen, todo = set(), [i for i in includes.get(path, ()) if IDS_HEADER.search(i)]
    while todo:
        header = todo.pop()
        if header in seen:
            continue
        seen.add(header)
        todo.extend(i for i in includes.get(header, ()) if IDS_HEADER.search(i))
    seen.discard(path)
    return seen


def IdValue(value):
    """A data or job-object id: 0x80000000 to 0xFFFFFFFE, neither a result or warning code (0xA...,
    0xE...) nor a flag of one or two top bits."""
    return (0x80000000 <= value <= 0xFFFFFFFE and value >> 28 not in (0xA, 0xE)
            and value & (value - 1) != 0 and value != 0xC0000000)


def is_product(path):
    parts = path.split("/")
    return (bool(SOURCE.search(path)) and parts[0] not in SKIPPED_TOP
            and not any(part in SKIPPED_ANY or part.startswith(".") for part in parts[:-1]))


def product_files(tree):
    # In a checkout, the files git knows (tracked, or new and not ignored), wherever the build
    # folders are; elsewhere (the refusal test's scratch trees) the folder walk below.
    if os.path.isdir(os.path.join(tree, ".git")) or os.path.isfile(os.path.join(tree, ".git")):
        listed = subprocess.run(["git", "-C", tree, "ls-files", "--cached", "--others",
                                 "--exclude-standard", "-z"], capture_output=True)
        if listed.returncode == 0:
            names = sorted({n for n in listed.stdout.decode(errors="replace").split("\0") if n})
            for name in names:
                if is_product(name) and os.path.isfile(os.path.join(tree, name)):
                    yield name
            return
    for folder, dirs, files in os.walk(tree):
        relative = os.path.relpath(folder, tree)
        parts = [] if relative == "." else relative.split(os.sep)
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith(".") and not d.startswith("build")
                         and d not in SKIPPED_ANY and not (not parts and d in SKIPPED_TOP))
        for name in sorted(files):
            if SOURCE.search(name):
                yield "/".join(parts + [name])


SPECIAL = re.compile(r"[/\"']")
# The files of a run and what is derived from them, each made once: several rules read a file.
SOURCES = {}
LEXED = {}
MASKED = {}
INCLUDED = {}


def source_text(tree, path):
    """A file's text (read once a run)."""
    key = (tree, path)
    if key not in SOURCES:
        with open(os.path.join(tree, path), errors="replace") as f:
            SOURCES[key] = f.read()
    return SOURCES[key]


def lexed(text):
    """The comments and literals of the text in order, as (kind, begin, end, inside): kind
    "comment", "raw" or a literal's quote; text[begin:end] what it takes (an unclosed literal
    its line's end too); inside a literal's contents as (begin, end)."""
    if text not in LEXED:
        LEXED[text] = list(lexed_once(text))
    return LEXED[text]


def lexed_once(text):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            yield "comment", i, j, None
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            yield "comment", i, j, None
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            m = re.match(r'"([^(\s"]*)\(', text[i:i + 20]) if c == '"' and i > 0 and text[i - 1] == "R" else None
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                yield "raw", i, end, (i + 1, end - 1)
                i = end
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield c, i, min(j + 1, n), (i + 1, min(j, n))
            i = j + 1
        else:
            # Ordinary text up to the next character that may open a comment or a literal.
            special = SPECIAL.search(text, i + 1)
            i = n if special is None else special.start()


def without_comments(text):
    """The text with comments and string literals blanked, line breaks kept."""
    out, at = [], 0
    for kind, begin, end, _ in lexed(text):
        out.append(text[at:begin])
        if kind == "comment":
            out.append("\n" * text.count("\n", begin, end))
        elif kind == "raw":
            out.append('""' + "\n" * text.count("\n", begin, end))
        else:
            out.append(kind + kind)
        at = end
    out.append(text[at:])
    return "".join(out)


def masked(text):
    """Two texts as long as the given one, line breaks kept: the code with its comments blanked,
    and the same with the insides of its literals blanked too (so brackets in a literal do not
    count)."""
    if text not in MASKED:
        MASKED[text] = masked_once(text)
    return MASKED[text]


def masked_once(text):
    comments, insides = [], []
    for kind, begin, end, inside in lexed(text):
        if kind == "comment":
            comments.append((begin, end))
        else:
            insides.append(inside)

    def blanked(spans):
        pieces, at = [], 0
        for begin, end in sorted(spans):
            pieces.append(text[at:begin])
            pieces.append(re.sub(r"[^\n]", " ", text[begin:end]))
            at = end
        pieces.append(text[at:])
        return "".join(pieces)

    return blanked(comments), blanked(comments + insides)


def enclosing_call(blank, at):
    """The name of the innermost call whose brackets hold the offset, and whether it is called
    through an object or a scope other than std::, or None."""
    depth = 0
    for i in range(at - 1, -1, -1):
        c = blank[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            depth -= 1
        elif c == ";" and depth == 0:
            return None
        if depth >= 0:
            continue
        if c != "(":
            return None  # a block or a subscript holds it
        m = re.search(r"(\w+)\s*$", blank[max(0, i - 80):i])
        if not m:
            depth = 0  # brackets of grouping, not of a call
            continue
        return m.group(1), not plain_call(blank, max(0, i - 80) + m.start())
    return None


def block_end(text, start, opening, closing):
    depth, i = 1, start
    while depth and i < len(text):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
        i += 1
    return i


def argument_count(text, start):
    """The number of arguments of the call whose "(" ends just before start."""
    inner = text[start:block_end(text, start, "(", ")") - 1]
    if not inner.strip():
        return 0
    depth, count = 0, 1
    for c in inner:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


def call_arguments(text, start):
    """The top-level arguments of the call whose "(" ends just before start, as (offset, text)."""
    end = block_end(text, start, "(", ")") - 1
    found, depth, begin = [], 0, start
    for i in range(start, end + 1):
        c = text[i] if i < end else ","
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            found.append((begin, text[begin:i]))
            begin = i + 1
    return found


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def squeeze(line):
    return " ".join(line.split())


def defined_values(text):
    """The hex constants a text defines, as (line, name, value): each declarator of a constexpr
    or const statement, and each #define of one value."""
    found = []
    for m in DECLARATION.finditer(text):
        body, start = m.group(1), m.start(1)
        depth, begin = 0, 0
        for i, c in enumerate(body + ","):
            if c in "([{<":
                depth += 1
            elif c in ")]}>":
                depth -= 1
            elif c == "," and depth == 0:
                d = DECLARATOR.match(body[begin:i])
                if d:
                    at = start + begin + d.start(1)
                    found.append((line_of(text, at), d.group(1), int(d.group(2), 16)))
                begin = i + 1
    for m in DEFINE.finditer(text):
        found.append((line_of(text, m.start(1)), m.group(1), int(m.group(2), 16)))
    return found


def result_codes(tree):
    """The values the contract names as result codes."""
    values = set()
    folder = os.path.join(tree, "platform", "contract")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if SOURCE.search(name):
                with open(os.path.join(folder, name), errors="replace") as f:
                    for m in re.finditer(r"\bQEM_[SWE]_\w+\s*=\s*0x([0-9A-Fa-f]+)", f.read()):
                        values.add(int(m.group(1), 16))
    return values


def contract_jobs(tree):
    """The job ids the contract names, as value -> the contract headers naming it."""
    jobs = {}
    folder = os.path.join(tree, "platform", "contract")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if SOURCE.search(name):
                with open(os.path.join(folder, name), errors="replace") as f:
                    for m in CONTRACT_JOB.finditer(without_comments(f.read())):
                        jobs.setdefault(int(m.group(2), 16), set()).add("platform/contract/" + name)
    return jobs


# The layered folders' declarations: a component's qem_folder_layers, and the kernel's and core's
# lists of their layers (their CMake files name them in a list of their own).
FOLDER_LAYERS = re.compile(r"qem_folder_layers\(\s*\w+\s+DIRECTORY\s+\S+\s+INCLUDE_PREFIX\s+(\S+)"
                           r"\s+LAYERS\s+(.*?)\)", re.S)
LAYER_LISTS = {"kernel/CMakeLists.txt": ("qem_kernel_layers", "kernel"),
               "core/CMakeLists.txt": ("qem_core_folders", "core")}


def cmake_files(tree):
    for folder, dirs, files in os.walk(tree):
        relative = os.path.relpath(folder, tree)
        parts = [] if relative == "." else relative.split(os.sep)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build")
                         and d not in SKIPPED_ANY and not (not parts and d in SKIPPED_TOP))
        if "CMakeLists.txt" in files:
            yield "/".join(parts + ["CMakeLists.txt"])


def layer_sets(tree):
    """The layered folders as {include prefix: [folder, ...] lowest first}."""
    sets = {}
    for path in cmake_files(tree):
        with open(os.path.join(tree, path), errors="replace") as f:
            text = "\n".join(line.split("#", 1)[0] for line in f.read().split("\n"))
        for m in FOLDER_LAYERS.finditer(text):
            entries = [a or b for a, b in re.findall(r'"([^"]*)"|([^\s"]+)', m.group(2))]
            sets[m.group(1)] = [e.split(":", 1)[0].strip() for e in entries]
        if path in LAYER_LISTS:
            name, prefix = LAYER_LISTS[path]
            d = re.search(r"set\(\s*" + name + r"\s+([^)]*)\)", text)
            if d:
                sets[prefix] = d.group(1).split()
    return sets


def layer_findings(path, raw, sets):
    """The includes of a folder declared above the file's own folder, as (line, key)."""
    found = []
    for prefix, folders in sets.items():
        if not path.startswith(prefix + "/"):
            continue
        own = path[len(prefix) + 1:].split("/")
        if len(own) < 2 or own[0] not in folders:
            continue
        position = folders.index(own[0])
        for m in INCLUDE.finditer(raw):
            target = m.group(1)
            if not target.startswith(prefix + "/"):
                continue
            other = target[len(prefix) + 1:].split("/")
            if len(other) > 1 and other[0] in folders and folders.index(other[0]) > position:
                found.append((line_of(raw, m.start(1)), squeeze(m.group(0))))
    return found


def component_of(path):
    parts = path.split("/")
    if len(parts) < 2:
        return None
    return "/".join(parts[:2]) if parts[0] == "tender" and len(parts) > 2 else parts[0]


def component_order(includes, tree):
    """The components lowest first, and the includes that run up that order: the components of a
    cycle are ordered so that the fewest include lines run up."""
    lines = {}
    for path, targets in includes.items():
        source = component_of(path)
        for target in targets:
            other = component_of(target)
            if source and other and other != source and os.path.isfile(os.path.join(tree, target)):
                lines[(source, other)] = lines.get((source, other), 0) + 1
    nodes = sorted({c for pair in lines for c in pair} | {component_of(p) for p in includes} - {None})
    below = {n: sorted(o for (s, o) in lines if s == n) for n in nodes}
    # Tarjan's strongly connected components come out dependencies first.
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on.add(node)
        for other in below[node]:
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on.discard(member)
                group.append(member)
                if member == node:
                    break
            groups.append(group)

    for node in nodes:
        if node not in index:
            visit(node)
    order = []
    for group in groups:
        rest = set(group)
        while rest:
            # The member that includes least of the others left goes first.
            pick = min(sorted(rest), key=lambda c: sum(lines.get((c, o), 0) for o in rest if o != c))
            order.append(pick)
            rest.discard(pick)
    position = {c: i for i, c in enumerate(order)}
    upward = sorted(((s, o, n) for (s, o), n in lines.items() if position[o] > position[s]),
                    key=lambda e: (-e[2], e[0], e[1]))
    return order, upward


# The language tables, German and English, and the product folders that ask each pair: a
# component's own pair where it has one, else the kernel's (deuSEMk/engSEMk).
LANGUAGE_TABLES = [
    (("viewer/", "pdf/"), "platform/suite/lang/texts/deuView.txt", "platform/suite/lang/texts/engView.txt"),
    (("modules/cardapp/",), "modules/cardapp/common/texts/deu2card.txt", "modules/cardapp/common/texts/eng2card.txt"),
    (("modules/cardos/",), "modules/cardos/texts/deu1dnpa.txt", "modules/cardos/texts/eng1dnpa.txt"),
    (("modules/token/soft", "modules/token/pin_prompt"), "modules/token/texts/deu0soft.txt", "modules/token/texts/eng0soft.txt"),
    (("modules/token/",), "modules/token/texts/deu0ccid.txt", "modules/token/texts/eng0ccid.txt"),
    (("platform/suite/shellhandler/",), "platform/suite/shellhandler/texts/deuSHX.txt",
     "platform/suite/shellhandler/texts/engSHX.txt"),
    (("",), "platform/suite/lang/texts/deuSEMk.txt", "platform/suite/lang/texts/engSEMk.txt"),
]
# The calls that ask a language module for a text by its number, and the place of the number
# among their arguments: the roads every text function of the tree ends in.
TEXT_LOOKUPS = {"LoadStringA": 1, "LoadStringW": 1, "LoadString": 1, "FindText": 0,
                "CqemTextOrDefault": 0}
NUMBER_PARAMETER = re.compile(r"^\s*(?:const\s+)?(?:DWORD|UINT|WORD|int|unsigned(?:\s+int)?|long|LONG|"
                              r"(?:std::)?u?int32_t|quint32)\s+(\w+)\s*(?:=[^,]*)?$")
FUNCTION_DEFINITION = re.compile(r"\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?"
                                 r"(?:->\s*[\w:<>]+\s*)?(?:override\s*)?\{")
# A lambda held in a name: auto text = [&](unsigned number, const char* builtIn) { ... }.
LAMBDA_DEFINITION = re.compile(r"\b(\w+)\s*=\s*\[[^\]]*\]\s*\(([^()]*)\)\s*(?:mutable\s*)?(?:noexcept\s*)?"
                               r"(?:->\s*[\w:<>]+\s*)?\{")
NESTED_LAMBDA = re.compile(r"\]\s*\(([^()]*)\)\s*(?:mutable\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>]+\s*)?\{")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"}
TEXT_NUMBER = re.compile(r"\s*(\d+)[uUlL]*\s*$")
# A named number (a constant's declarator or an enumerator), and a name given another's value.
NAMED_NUMBER = re.compile(r"(?<![\w.>:])(k[A-Z]\w*)\s*=\s*(\d+)[uUlL]*\s*(?=[,;}])")
NAMED_ALIAS = re.compile(r"(?<![\w.>:])(k[A-Z]\w*)\s*=\s*(?:\w+::)*(k[A-Z]\w*)\s*(?=[,;}])")


def language_table(tree, path, cache):
    """The numbers of a language table file (read once)."""
    if path not in cache:
        numbers = set()
        full = os.path.join(tree, path)
        if os.path.isfile(full):
            with open(full, errors="replace") as f:
                for line in f:
                    m = re.match(r"(0[xX][0-9A-Fa-f]+|\d+)\t", line)
                    if m:
                        numbers.add(int(m.group(1), 0))
        cache[path] = numbers
    return cache[path]


def definitions_of(blank):
    """The functions a file defines with a number parameter, as (name, [(place, parameter)],
    whether a parameter is a widget, [(called name, argument texts)]) of their bodies' calls."""
    found = []
    for m in list(FUNCTION_DEFINITION.finditer(blank)) + list(LAMBDA_DEFINITION.finditer(blank)):
        name = m.group(1)
        if name in NOT_FUNCTIONS:
            continue
        parameters = m.group(2).split(",")
        numbers = [(i, NUMBER_PARAMETER.match(p).group(1)) for i, p in enumerate(parameters)
                   if NUMBER_PARAMETER.match(p)]
        if not numbers:
            continue
        widget = any(re.search(r"\b(?:QWidget|CWnd|QAbstractButton|QLabel)\s*\*", p) for p in parameters)
        body_end = block_end(blank, m.end(), "{", "}") - 1
        # A lambda inside the body with parameters of its own is another function (its number is
        # not the definition's).
        body = blank[m.end():body_end]
        for inner in NESTED_LAMBDA.finditer(body):
            if inner.group(1).strip():
                close = block_end(body, inner.end(), "{", "}")
                body = body[:inner.end()] + " " * (close - 1 - inner.end()) + body[close - 1:]
        calls = []
        for c in re.finditer(r"\b(\w+)\s*\(", body):
            # Whether it is called as an object's or a scope's member (only the lookups and the
            # functions a header declares are).
            before = blank[max(0, m.end() + c.start() - 2):m.end() + c.start()]
            arguments = [a.strip() for _, a in call_arguments(blank, m.end() + c.end())]
            calls.append((c.group(1), before.endswith((".", "->", "::")), arguments))
        found.append((name, numbers, widget, calls))
    return found


def passed_on(definition, roads, own):
    """The place of the number parameter a definition hands to a road at the road's place (a
    lookup or a seen function, also as an object's member; a function of the file's own), or
    None."""
    _, numbers, _, calls = definition
    for called, member, arguments in calls:
        place = roads.get(called) if called in roads else None if member else own.get(called)
        if place is None or place >= len(arguments):
            continue
        argument = re.sub(r"^static_cast\s*<[^>]*>\s*\((.*)\)$", r"\1", arguments[place]).strip()
        for index, name in numbers:
            if argument == name:
                return index
    return None


def roads_beside(defined, texts, header_names, includes, hidden):
    """The roads of each file and those seen through headers, with the names each file hides,
    as ({name: place} seen through headers, {path: {name: place}}, widget roads)."""
    known, local, widgets = {}, {}, set()
    visible = {path: set().union(*(header_names.get(h, ()) for h in includes[path])) for path in defined}
    while True:
        grown = False
        for path, definitions in defined.items():
            own = local.setdefault(path, {})
            seen = {name: place for name, place in known.items() if name not in hidden[path]
                    and name in visible[path]}
            for definition in definitions:
                name = definition[0]
                if name in own:
                    continue
                place = passed_on(definition, dict(TEXT_LOOKUPS, **seen), own)
                if place is None:
                    continue
                own[name] = place
                grown = True
                if definition[2]:
                    widgets.add(name)
                if name not in known and any(re.search(
                        r"\b%s\s*\([^()]*\b(?:DWORD|UINT|WORD|int|unsigned|long|LONG)\b" % re.escape(name), texts[h])
                        for h in includes[path] if h.endswith(".h") and name in header_names[h]):
                    known[name] = place
        if not grown:
            return known, local, widgets


def text_roads(tree, files):
    """The text functions of the tree: those a file defines and those its headers declare (a
    function counts when it hands its number parameter to a lookup or to a function found
    before), as (masked texts, {path: {name: place}}, {header: {name: place}}, widget roads,
    {path: names of its own functions that are no road})."""
    texts, defined = {}, {}
    for path in files:
        raw = source_text(tree, path)
        texts[path] = masked(raw)[1]
        if path.endswith((".cpp", ".cc", ".h")):
            defined[path] = definitions_of(texts[path])
    # The names a header declares, and the headers each file includes: a function of another
    # file is seen through the header that declares it.
    header_names = {path: set(re.findall(r"\b(\w+)\s*\(", blank)) for path, blank in texts.items()
                    if path.endswith(".h")}
    includes = {path: [h for h in included_names(tree, path) if h in header_names] + [path]
                for path in defined}
    # A function of a file's own that is no road hides a road of its name in that file (a
    # record's Text(from, to) is not the texts' Text(number)); hiding one may leave another of
    # the file's functions no road, so the roads are found again until the hidden names hold.
    hidden = {path: set() for path in defined}
    while True:
        known, local, widgets = roads_beside(defined, texts, header_names, includes, hidden)
        hiding = {path: {d[0] for d in definitions} - set(local[path]) - set(TEXT_LOOKUPS)
                  for path, definitions in defined.items()}
        if hiding == hidden:
            break
        hidden = hiding
    declared = {}
    for path, names in header_names.items():
        for name, place in known.items():
            if name in names:
                declared.setdefault(path, {})[name] = place
    return texts, local, declared, widgets, hidden


def asked_numbers(path, raw, blank, roads, widgets, constants, members):
    """The text numbers a file asks for, as (offset, number): a literal number (or a constant of
    the file) at its place in a call of a text road, and the rows of the tables whose entries are
    handed to one (for (const auto& t : kTexts) Road(t.control, t.text); an array of a row type
    whose fields are, or of CqemDefaultText)."""
    found = []
    strings = set(re.findall(r"\b(k\w+)\s*(?:\[\s*\])?\s*=\s*(?:u8|u|L)?\"", blank))
    calls = re.compile(r"(?<![\w])(%s)\s*\(" % "|".join(map(re.escape, roads)))
    row_arrays, row_types = {}, {"CqemDefaultText": {"number"}}
    for m in calls.finditer(blank):
        name = m.group(1)
        arguments = call_arguments(blank, m.end())
        place = roads[name]
        if place >= len(arguments):
            continue
        # A member of another object of a file's own function's name is another road (job items,
        # a store's texts); the lookups and the functions a header declares may be members.
        if name not in members and blank[max(0, m.start() - 2):m.start()].endswith((".", "->", "::")):
            continue
        at, argument = arguments[place]
        later = [a for _, a in arguments[place + 1:]]
        # Asked with a built-in default: a literal (or a text constant of the file) handed on
        # beside the number, or a control that keeps its own text.
        built_in = name in widgets or any(
            re.match(r'\s*(?:[\w:]+\s*\(\s*)*(?:u8|u|L)?"', a) or a.strip() in strings for a in later)
        # The number itself, or each of a choice between numbers (kind == 1 ? 5447 : 5446).
        choices = [(0, argument)]
        if re.search(r"\?[^:]*:", argument):
            choices = [(c.start(1), c.group(1)) for c in
                       re.finditer(r"(?:^|[?:]|\()\s*((?:\d+[uUlL]*|\w+))\s*(?=$|[:)])", argument)]
        values = []
        for offset, choice in choices:
            number = TEXT_NUMBER.match(choice)
            value = int(number.group(1)) if number else constants.get(choice.strip())
            if value is not None:
                values.append((at + offset + len(choice) - len(choice.lstrip()), value))
        if values:
            found.extend(values)
            continue
        member = re.match(r"\s*(\w+)\s*(\[[^\]]*\]\s*)?(?:\.|->)\s*\w+\s*$", argument)
        if not member:
            continue
        variable = member.group(1)
        field = re.search(r"(\w+)\s*$", argument).group(1)
        if member.group(2):
            row_arrays.setdefault(variable, set()).add(field)  # a table's row by its index
            continue
        # The variable's declaration: a loop's over a table, a reference or a parameter of a row type.
        for d in re.finditer(r"(?:\b([A-Za-z_]\w*)\s*(?:const\s*)?[&*]?\s*|\bauto\s*[&*]?\s*)\b%s\s*(?::\s*(\w+)|=|[,)])"
                             % variable, blank[:m.start()]):
            if d.group(2):
                row_arrays.setdefault(d.group(2), set()).add(field)
            if d.group(1) and d.group(1) not in ("auto", "const"):
                row_types.setdefault(d.group(1), set()).add(field)
    # Only a file with a table a road reads, or with the defaults' row type, has rows to read.
    if row_arrays or len(row_types) > 1 or "CqemDefaultText" in blank:
        start = re.compile(r"(?:\b(%s)\b[^;{}()=]*?\b(\w+)\s*(?:\[\s*\w*\s*\])?\s*(?:=\s*)?\{|"
                           r"\bstd::array\s*<\s*(%s)\s*,[^>]*>\s*(\w+)\s*\{)"
                           % ("|".join(map(re.escape, row_types)), "|".join(map(re.escape, row_types))))
        arrays = [(m, row_arrays[m.group(1)]) for m in re.finditer(r"\b(\w+)\s*(?:\[\s*\w*\s*\])\s*=\s*\{", blank)
                  if m.group(1) in row_arrays] if row_arrays else []
        arrays += [(m, row_types[m.group(1) or m.group(3)]) for m in start.finditer(blank)]
        for m, fields in arrays:
            end = block_end(blank, m.end(), "{", "}") - 1
            places = field_places(blank, m, fields)
            for place in places or [None]:
                found.extend(table_rows(blank, m.end(), end, constants, place))
        # Rows written into the calls of a function that takes one (Write(out, {5881, "..."})).
        for d in FUNCTION_DEFINITION.finditer(blank):
            for index, parameter in enumerate(d.group(2).split(",")):
                typed = re.match(r"\s*(?:const\s+)?(\w+)\s*(?:const\s*)?&", parameter)
                if not typed or typed.group(1) not in row_types or typed.group(1) == "CqemDefaultText":
                    continue
                own = list(re.finditer(r"\bstruct\s+%s\s*\{([^{}]*)\}" % re.escape(typed.group(1)), blank))
                members = struct_members(own[-1].group(1)) if own else []
                places = [members.index(f) for f in sorted(row_types[typed.group(1)]) if f in members]
                for c in re.finditer(r"(?<![\w.>:])%s\s*\(" % re.escape(d.group(1)), blank):
                    arguments = call_arguments(blank, c.end())
                    if index < len(arguments) and arguments[index][1].lstrip().startswith("{"):
                        at = arguments[index][0] + arguments[index][1].index("{")
                        end = block_end(blank, at + 1, "{", "}") - 1
                        for place in places or [None]:
                            found.extend(table_rows(blank, at + 1, end, constants, place))
    return sorted(set(found))


def struct_members(body):
    """The member names of a struct's body, in order."""
    members = []
    for declaration in body.split(";"):
        declaration = re.sub(r"=[^,]*", "", declaration)
        parts = declaration.split(",")
        if not parts[0].strip():
            continue
        members.append(re.search(r"(\w+)\s*(?:\[[^\]]*\])?\s*$", parts[0]).group(1))
        members.extend(re.search(r"(\w+)\s*$", p).group(1) for p in parts[1:] if p.strip())
    return members


def field_places(blank, array, fields):
    """The places of the fields among the members of an array's row type: its struct in the file
    (the anonymous one before the array, or the last one of its type's name before it), else
    none."""
    if array.re.groups >= 3:
        name = array.group(1) or array.group(3)
    else:
        declared = re.search(r"(\w+)\s*$", blank[max(0, array.start() - 80):array.start()])
        name = declared.group(1) if declared else None
    body = None
    before = re.search(r"struct\s*\{([^{}]*)\}\s*\w+\s*(?:\[\s*\w*\s*\])\s*=\s*\{$",
                       blank[max(0, array.start() - 400):array.end()])
    if before:
        body = before.group(1)
    elif name:
        own = list(re.finditer(r"\bstruct\s+%s\s*\{([^{}]*)\}" % re.escape(name), blank[:array.start()]))
        body = own[-1].group(1) if own else None
    if body is None:
        return []
    members = struct_members(body)
    return [members.index(field) for field in sorted(fields) if field in members]


def table_rows(blank, begin, end, constants, place=None):
    """The text number of each row {...} between the offsets: the element at the text's place
    among the row's members, else its first element that is a number (or a constant of the
    file); 0 is no text."""
    found, i = [], begin
    if "{" not in blank[begin:end]:
        begin -= 1  # the initialiser is the one row (Line kValid = {5005, "..."})
        i = begin
    while i < end:
        if blank[i] == "{":
            close = block_end(blank, i + 1, "{", "}") - 1
            if "{" in blank[i + 1:close]:
                i += 1  # a list of rows inside the initializer's own braces
                continue
            offset = i + 1
            for index, part in enumerate(blank[i + 1:close].split(",")):
                number = TEXT_NUMBER.match(part)
                value = int(number.group(1)) if number else constants.get(part.strip())
                if value is not None and (place is None or index == place):
                    if value:
                        found.append((offset + len(part) - len(part.lstrip()), value))
                    break
                offset += len(part) + 1
            i = close + 1
        else:
            i += 1
    return found


def asked_texts(tree, files):
    """The text numbers each file asks of the language modules with a built-in default, as
    {path: [(offset, number)]}."""
    texts, definitions, declared, widgets, hidden = text_roads(tree, files)
    asked, named = {}, {}
    for path in files:
        blank = texts.get(path)
        if blank is None:
            continue
        roads = dict(definitions.get(path, {}))
        members = dict(TEXT_LOOKUPS)
        for header in included_names(tree, path) + [path]:
            members.update(declared.get(header, {}))
        for name in hidden.get(path, ()):
            members.pop(name, None)
        roads.update(members)
        raw = source_text(tree, path)
        constants, aliases = {}, []
        for header in included_headers(tree, path, texts) + [path]:
            if header not in named:
                named[header] = ([(m.group(1), int(m.group(2))) for m in NAMED_NUMBER.finditer(texts[header])],
                                 NAMED_ALIAS.findall(texts[header]))
            constants.update(named[header][0])
            aliases.extend(named[header][1])
        for name, other in aliases:
            if other in constants:
                constants.setdefault(name, constants[other])
        asked[path] = [(at, number) for at, number in asked_numbers(path, raw, blank, roads, widgets, constants,
                                                                    members) if number]
    return asked


def text_table_findings(tree, asked):
    """Findings for each text number a file asks for that its language's German or English table
    lacks, as (path, line, rule, key, text)."""
    cache, findings = {}, []
    for path, numbers in sorted(asked.items()):
        if not numbers:
            continue
        raw = source_text(tree, path)
        pairs = [(german, english) for prefixes, german, english in LANGUAGE_TABLES if path.startswith(prefixes)]
        lines = raw.split("\n")
        for at, number in numbers:
            held = [[table for table in pair if number not in language_table(tree, table, cache)] for pair in pairs]
            missing = min(held, key=len)
            if missing:
                line = line_of(raw, at)
                findings.append((path, line, "text-table", str(number), "text %d missing from %s (%s)" % (
                    number, " and ".join(missing), lines[line - 1].strip())))
    return findings


def included_headers(tree, path, texts, seen=None):
    """The tree's headers a file includes, and those they include in turn."""
    seen = [] if seen is None else seen
    for header in included_names(tree, path):
        if header in texts and header not in seen:
            seen.append(header)
            included_headers(tree, header, texts, seen)
    return seen


def included_names(tree, path):
    """The quoted includes of a file's preprocessor lines, as written (found once a run)."""
    key = (tree, path)
    if key not in INCLUDED:
        lines = source_text(tree, path).split("\n")
        INCLUDED[key] = INCLUDE.findall("".join(line + "\n" for line in lines if line.lstrip().startswith("#")))
    return INCLUDED[key]


def scan(tree):
    """Findings as (path, line, rule, key, text)."""
    findings = []
    codes = result_codes(tree)
    jobs = contract_jobs(tree)
    definitions = {}
    job_twins = []  # (path, line, name, value) outside the contract with a contract job's value
    suite_codes = {}  # value -> [(path, line, name)] outside the contract
    includes = {}
    include_lines = {}  # path -> [(line, target, the include's text)]
    blocks = []
    sets = layer_sets(tree)
    wrappers, format_calls = set(), []  # the tree's printf-style functions, and float formats
    lists = german_lists(tree)
    for cache in (SOURCES, LEXED, MASKED, INCLUDED):
        cache.clear()  # a run sees the files as they are now
    paths = list(product_files(tree))
    showing_logs = showing_log_calls(tree, paths)
    asked = asked_texts(tree, paths)
    for path in paths:
        raw = source_text(tree, path)
        text = without_comments(raw)
        raw_lines = raw.split("\n")
        contract = bool(CONTRACT.search(path))
        includes[path] = INCLUDE.findall(raw)
        include_lines[path] = [(line_of(raw, m.start(1)), m.group(1), m.group(0).strip())
                               for m in INCLUDE.finditer(raw)]
        blocks.append((path, shapes(text)))

        def add(at_line, rule, key=None):
            shown = raw_lines[at_line - 1].strip() if at_line <= len(raw_lines) else ""
            findings.append((path, at_line, rule, key or squeeze(shown), shown))

        if path != NUMBER_HELPER:
            for number, key in number_calls(path, raw, wrappers, format_calls):
                add(number, "number-locale", key)
        if path != CASE_HELPER:
            for number, key in case_calls(path, raw):
                add(number, "number-locale", key)
        shown = ShownTexts(raw, showing_logs)
        if not listed(path, LITERAL_GERMAN):
            for number, key in german_texts(path, raw, lists, shown, {at for at, _ in asked.get(path, ())}):
                add(number, "german-text", key)
        for number, key in english_texts(path, raw, shown):
            add(number, "english-text", key)
        for number, key in layer_findings(path, raw, sets):
            add(number, "layer-up", key)
        for m in re.finditer(r"\bcatch\s*\(\s*\.\.\.\s*\)\s*\{", text):
            if path in NOTE_HELPERS:
                break
            body = text[m.end():block_end(text, m.end(), "{", "}") - 1]
            if not NOTE.search(body):
                add(line_of(text, m.start()), "guard")
        opened = next((m for m in JOB_OPEN.finditer(text)
                       if argument_count(text, m.end()) == MODULE_OPEN_ARGUMENTS), None)
        closed = any(argument_count(text, m.end()) == MODULE_CLOSE_ARGUMENTS
                     for m in JOB_CLOSE.finditer(text))
        if opened and closed and path not in JOB_ROAD:
            add(line_of(text, opened.start()), "module-job", "SetJob")
        # Told by the result's address last (a module client's SetJob(job, &handle, flags) is
        # another road).
        server_opened = next((m for m in JOB_OPEN.finditer(text)
                              if argument_count(text, m.end()) == SERVER_OPEN_ARGUMENTS
                              and call_arguments(text, m.end())[-1][1].strip().startswith("&")), None)
        server_closed = any(argument_count(text, m.end()) == SERVER_CLOSE_ARGUMENTS
                            and call_arguments(text, m.end())[-1][1].strip().startswith("&")
                            for m in JOB_CLOSE.finditer(text))
        if server_opened and server_closed and not JOB_SERVER_ROAD.search(path):
            add(line_of(text, server_opened.start()), "server-job", "SetJob")
        for m in CALL.finditer(text):
            arguments = text[m.end():block_end(text, m.end(), "(", ")") - 1]
            for h in HEX_ID.finditer(arguments):
                add(line_of(text, m.end() + h.start()), "bare-id", "0x" + h.group(1).upper())
        defined = defined_values(text)
        defined_lines = {number for number, _, _ in defined}
        for m in TYPED_CALL.finditer(text):
            if CALL.match(text, m.start(1)):
                continue  # already checked above
            for at, argument in call_arguments(text, m.end()):
                b = BARE_ARGUMENT.fullmatch(argument)
                if b and IdValue(int(b.group(1), 16)):
                    add(line_of(text, at), "bare-id", "0x" + b.group(1).upper())
        if path.startswith("kernel/") and path != QUOTE_RULE_FILE:
            # Read from the lines as written: the comment stripper blanks character literals.
            for number, line in enumerate(raw_lines, 1):
                if not line.lstrip().startswith("//") and QUOTE_RULE.search(line):
                    add(number, "quote-rule", "quote")
        if path.startswith(JOB_BODIES):
            for m in JOB_GUARD.finditer(text):
                add(line_of(text, m.start()), "job-guard", "guard")
        if path.startswith("kernel/"):
            for m in DIGEST_WRITE.finditer(text):
                # The function ends at the next closing brace in the first column.
                end = re.compile(r"^\}", re.M).search(text, m.end())
                end = len(text) if end is None else end.start()
                read = re.compile(DIGEST_READ % re.escape(m.group(1))).search(text, m.end(), end)
                if read:
                    add(line_of(text, read.start()), "read-back", "QEMJOB_NP_DATADIGEST")
        if SIGNER_FILE.search(path):
            for m in ROAD_ITEM_READ.finditer(text):
                add(line_of(text, m.start()), "read-back", m.group(1))
        if CARD_APPLICATION.search(path) and not path.startswith(CARD_COMMANDS_FOLDER):
            for m in CARD_TRANSMIT.finditer(text):
                add(line_of(text, m.start()), "apdu-road", "Transmit")
        if not path.startswith("platform/"):
            for number, line in enumerate(raw_lines, 1):
                if SYSTEM_HEADER.match(line):
                    add(number, "system-header")
        for number, line in enumerate(raw_lines, 1):
            if not line.lstrip().startswith("//") and UTF16_HIGH_ESCAPE.search(line):
                add(number, "utf16-escape")
        for number, line in enumerate(text.split("\n"), 1):
            if not contract and (SIGNED_READING.search(line) or NAME_TEST.search(line)):
                add(number, "success")
            if not contract and ALIAS_NAME.search(line) and number not in defined_lines:
                add(number, "alias")
        for number, name, value in defined:
            own = (path, name) in OTHER_CONTRACT_CODES
            if not contract and value in jobs:
                job_twins.append((path, number, name, value))
            # The contract's names of the kept failures count as the first name (no finding
            # at the contract itself).
            if not own and SuiteResultValue(value) and (not contract or value in KEPT_FAILURES):
                suite_codes.setdefault(value, []).append((path, number, name))
            if value in codes:
                if not contract and not own:
                    add(number, "alias")
            elif IdValue(value):
                definitions.setdefault(value, []).append((path, number, name, IDS_HEADER.search(path)))
    for path, number, name, qualified in format_calls:
        if (name in PRINTF_FAMILY or name in SCANF_FAMILY) and not qualified or name in wrappers:
            shown = source_text(tree, path).split("\n")[number - 1].strip()
            findings.append((path, number, "number-locale", name, shown))
    findings.extend(copied_blocks(blocks))
    findings.extend(text_table_findings(tree, asked))
    global GRAPH
    GRAPH = component_order(includes, tree)
    # Every include line of an upward edge: the components would form a cycle.
    upward = {(source, other) for source, other, _ in GRAPH[1]}
    for path, targets in includes.items():
        source = component_of(path)
        for number, target, text in include_lines.get(path, []):
            if (source, component_of(target)) in upward and os.path.isfile(os.path.join(tree, target)):
                findings.append((path, number, "component-up", squeeze(text), text))
    for path, number, name, value in job_twins:
        headers = jobs[value]
        if JOB_NAME.search(name):
            findings.append((path, number, "second-job", "0x%04X" % value,
                             "%s = 0x%04X (the contract's job: %s)"
                             % (name, value, ", ".join(sorted(headers)))))
    for value, places in sorted(suite_codes.items()):
        if len({name for _, _, name in places}) > 1:
            for path, number, name in places:
                if CONTRACT.search(path):
                    continue
                others = ["%s:%d" % (other, line) for other, line, other_name in places
                          if other_name != name]
                findings.append((path, number, "second-code", "0x%08X" % value,
                                 "%s = 0x%08X (also %s)" % (name, value, ", ".join(others))))
    for value, places in sorted(definitions.items()):
        # A number copied into the sources of several files: it belongs in one ids header.
        private = [(path, number, name) for path, number, name, header in places
                   if not header and not path.endswith(".h")]
        if len({path for path, _, _ in private}) > 1:
            for path, number, name in private:
                others = ["%s:%d" % (other, line) for other, line, _ in private if other != path]
                findings.append((path, number, "private-id", "0x%08X" % value,
                                 "%s = 0x%08X (also %s)" % (name, value, ", ".join(others))))
        if len(places) > 1 and any(header for _, _, _, header in places):
            # The contract's definition is the one name; without one, every place is shown.
            in_contract = any(CONTRACT.search(p) for p, _, _, _ in places)
            for path, number, name, _ in places:
                if in_contract and CONTRACT.search(path):
                    continue
                seen = seen_headers(path, includes)
                twins = [(other, line) for other, line, other_name, header in places
                         if (other, line) != (path, number)
                         and (other == path or header and (
                             other in seen or path in seen_headers(other, includes) or other_name == name))]
                if not twins:
                    continue
                findings.append((path, number, "second-id", "0x%08X" % value,
                                 "%s = 0x%08X (also %s)" % (name, value, ", ".join(
                                     "%s:%d" % twin for twin in twins))))
    return findings


def copied_blocks(blocks):
    """Findings for every run of windows seen before (shown at its first window)."""
    first, findings = {}, []
    for path, lines in blocks:
        keys = [hash(shape) for _, shape, _ in lines]
        reported = None  # (other path, offset) of the run the last window continued
        for i in range(len(lines) - COPY_WINDOW + 1):
            window = keys[i:i + COPY_WINDOW]
            if len(set(window)) < COPY_SHAPES or \
                    sum(row for _, _, row in lines[i:i + COPY_WINDOW]) * 2 > COPY_WINDOW:
                reported = None
                continue
            key = tuple(window)
            seen = first.get(key)
            if seen is None:
                first[key] = (path, i, lines[i][0])
                reported = None
                continue
            other, at, line = seen
            if other == path and i - at < COPY_WINDOW:
                continue  # a block that repeats itself within its own window
            if reported == (other, i - at):
                continue
            reported = (other, i - at)
            findings.append((path, lines[i][0], "copy", "copy of " + other,
                             "%d lines as at %s:%d" % (COPY_WINDOW, other, line)))
    return findings


def read_known(path):
    known = set()
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    file, rule, key = line.split(" ", 2)
                    known.add((file, rule, squeeze(key)))
    return known


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    tree = argv[1]
    if "--print-known" in argv:
        # Every finding as a line of the known file (for a merge that brings findings in).
        lines = []
        for path, _, rule, key, _ in scan(tree):
            line = "%s %s %s" % (path, rule, squeeze(key))
            if line not in lines:
                lines.append(line)
        print("\n".join(sorted(lines)))
        return 0
    known = read_known(argv[argv.index("--known") + 1]) if "--known" in argv else set()
    failures, seen = [], set()
    for path, number, rule, key, text in scan(tree):
        entry = (path, rule, squeeze(key))
        if entry in known:
            seen.add(entry)
        else:
            failures.append("%s:%d: %s: %s" % (path, number, rule, text))
    for entry in sorted(known - seen):
        failures.append("%s: %s: %s: listed as known but no longer found (take it off the list)"
                        % entry)
    order, upward = GRAPH
    print("include graph, lowest component first: " + " ".join(order))
    print("includes running up between components: %d%s" % (
        sum(n for _, _, n in upward),
        "".join("\n  %s -> %s: %d" % edge for edge in upward)))
    for failure in failures:
        print(failure)
    if failures:
        print("%d findings: one way for each thing is not kept" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
