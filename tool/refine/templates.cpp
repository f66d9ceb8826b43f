// The request templates. Each is assembled once from the sections of its language; the CSC and
// the ENTITY templates share the sections that read the same for both.
#include "refine/templates.h"

#include <string>

namespace {

// One language's wording, cut where the CSC and the ENTITY template part ways. Members without a
// csc or entity prefix are used by both templates, except interface, firstGuarantees and
// prohibition (CSC alone) and borders (ENTITY alone). The initializers are positional and the
// members share one type, so a new member needs its text at the same place in both languages: two
// texts swapped still compile and end up under the wrong heading.
struct Sections {
  // Ends in a space and not in a line end, since cscWhat or entityWhat completes the sentence.
  const char* opening;      // the two opening lines, up to the kind of block
  // Closes the sentence with a single line end, so that the notation in parentheses follows
  // directly on the next line.
  const char* cscWhat;      // ... "a CSC written in the VORN language"
  const char* entityWhat;   // ... "the guarantees of an entity written in the VORN language"
  // Ends with an empty line. Sections that open with a heading rely on the one before them for
  // that gap; none brings its own.
  const char* notation;
  // Holds the mark {{CSC}} twice and {{FILE}} once, so filling in has to reach repeated marks too.
  // It also introduces the empty "dettaglia" for a new base guarantee, which firstGuarantees and
  // cscRulesOfFormat build on.
  const char* cscTask;
  // Names its block with {{ENTITA}} where the CSC text has {{CSC}}. A proposal here must refine a
  // guarantee that exists: there is no empty "dettaglia", and entityRulesOfFormat leaves that case
  // out as well.
  const char* entityTask;
  // The limits given here, 5 questions with 2 to 5 choices each, stand again in both rules of
  // format. A change of a limit has to reach those texts too, in both languages, or the request
  // contradicts itself.
  const char* questions;
  // Its limit of 10 also covers the base guarantees of firstGuarantees: with 3 new base
  // guarantees, 7 details are left. The number is repeated there and in both rules of format.
  const char* proposals;
  // For CSCs alone, since an entity has no events or states of its own. The count of six
  // declarations is stated again in cscRulesOfFormat, together with the limits of 10 entries and
  // 300 characters, so a seventh kind means editing both. A type has to come before the line that
  // uses it, which makes the order of the entries in the answer matter.
  const char* interface;
  // Tells how to begin a CSC that has no base guarantees yet. A guarantee proposed this way cannot
  // be detailed in the same answer, because it is not among the lines that cscLists shows; its
  // details wait for a later round.
  const char* firstGuarantees;
  // Its heading is a reference target: the follow-up text sends the reader to it by name, so the
  // two change together. It points in turn to the list of replaceable lines by the heading that
  // cscLists gives it. What it says of a replacement, that only text and verification change,
  // agrees with refine/subst.h, where the part up to the first colon is kept.
  const char* cscReplacements;
  // Says guarantee where the CSC text says line, as an entity has no ASSUME. The heading is the
  // same in both, which lets one follow-up text serve both templates.
  const char* entityReplacements;
  // Sets the depth limit. With g2 as a base line, g2a under it and g2a1 under that, g2 and g2a may
  // be detailed and g2a1 may not. The closing line speaks of the empty lists without a number; the
  // CSC answer has five.
  const char* cscStop;
  // Names four empty lists, which are the four of entityExample: questions, proposals, separate
  // CSCs and replacements. A fifth list in the entity answer would make this number wrong. A
  // missing boundary is sent to "nuove_csc" and a missing part to a question, because the answer
  // has no place for either as a line.
  const char* entityStop;
  // The text of a guarantee follows the language of the CSC and not that of the request: an
  // English request about an Italian CSC still asks for Italian guarantees, with English keywords.
  // Double quotation marks are ruled out because substLines puts the text between such marks as it
  // is.
  const char* cscRules;
  // Differs from the CSC rules in substance, not only in wording: no ASSUME, and names come only
  // from the CSCs of the boundaries. It refers to that list by the heading that borders carries.
  const char* entityRules;
  // Used for the CSC template alone, although its name has no prefix. entityProhibition repeats
  // its words in full instead of adding to it, so a change to the common part is made twice in
  // each language.
  const char* prohibition;
  // The full prohibition followed by what concerns parts: their order, their precedence and where
  // they run. It stands in place of the plain one, so the heading appears once.
  const char* entityProhibition;
  // The headings here are quoted word for word by the sections on interface, replacements,
  // stopping and format. Renaming one means renaming it there as well, within the same language.
  // The marks {{RIGHE}}, {{SOSTITUIBILI}} and {{NOMI}} stand on lines of their own, which leaves
  // room for lists of many lines.
  const char* cscLists;
  // Has the same three marks as the CSC lists, so the two kinds of block are filled in alike; only
  // the words around them differ.
  const char* entityLists;
  // Left out of the CSC template, which therefore has no {{CONFINI}} mark to fill.
  const char* borders;
  // Carries the marks {{DIALOGO}}, {{RAPPORTO}}, {{FILE}} and {{TESTO}}, the last ones of a
  // template: the sections after it have none. The report and the file stand between a start and
  // an end line, since both can be long and have headings of their own. {{FILE}} was already used
  // in the task section, so it occurs twice in the whole template.
  const char* tail;         // dialogue, report and file
  // Ends in "For example:" and one line end, so the example has to come straight after it. It
  // stands behind the document, which keeps the demands on the answer close to the end of the
  // request.
  const char* format;       // the heading and the sentence before the example
  // Has the format name vorn-refine-5 and five lists, "interfaccia" included. The ids show the
  // naming of details, g2a under g2. The keys are Italian whatever the language of the request.
  const char* cscExample;
  // Has the format name vorn-refine-4 and no "interfaccia". The two kinds of block thus ask for
  // different format names, and whatever reads the answers has to expect both.
  const char* entityExample;
  // Restates the limits of the earlier sections and adds two found nowhere else in the template: 3
  // separate CSCs and 10 replacements. The rule that a replacement's id occurs at most once
  // matches filterSubst, which refuses an id already replaced.
  const char* cscRulesOfFormat;
  // Leaves out ASSUME, the empty "dettaglia" and "interfaccia", in step with entityExample. A key
  // added to one of the two has to be added to the other.
  const char* entityRulesOfFormat;
  // Follows the list of rules without an empty line, as its last sentence. It stays true for both
  // formats because it counts no keys.
  const char* close;
};

// Neighbouring literals join into one, and only the comma ends a section. A comma lost between two
// sections merges them, shifts the later ones by one member and leaves the last member null, which
// cscOf and entityOf would then append to a string. The comments between the entries mark where a
// group of members starts. Double braces are marks to fill in; the rest is sent as it reads.
constexpr Sections kEnglish = {
    "You are the assistant of vorn refine. You help a person detail ",
    "a CSC written in the VORN language\n",
    "the guarantees of an entity written in the VORN language\n",
    "(Verifiable Observed Requirements Notation; CSC = Capability State Contract).\n\n",
    // TASK
    "TASK\n"
    "Read the CSC {{CSC}} of the file {{FILE}} and the report of vorn check below; propose detail\n"
    "lines and ask the questions you need.\n"
    "A proposal refines a GUARANTEE or an ASSUME that exists in the CSC {{CSC}}, or, when\n"
    "\"dettaglia\" is the empty string, is a new base guarantee.\n"
    "A replacement takes the place of a line still pending approval that an answer made obsolete.\n"
    "Proposals and replacements stay pending approval until the person accepts them and approves\n"
    "them with a decision.\n"
    "When the CSC has no inputs, outputs or states, or no base guarantees, start from its PURPOSE\n"
    "with interface lines and first guarantees.\n\n",
    "TASK\n"
    "Read the entity {{ENTITA}} of the file {{FILE}}, the CSCs of its boundaries and the report of\n"
    "vorn check below; propose detail lines and ask the questions you need.\n"
    "An entity is recognised by the CSCs it provides (OFFERS) and uses (USES); its guarantees link\n"
    "its boundaries.\n"
    "Every proposal refines a GUARANTEE that exists in the entity {{ENTITA}}.\n"
    "A replacement takes the place of a guarantee still pending approval that an answer made\n"
    "obsolete.\n"
    "Proposals and replacements stay pending approval until the person accepts them and approves\n"
    "them with a decision.\n\n",
    // QUESTIONS, PROPOSALS
    "QUESTIONS\n"
    "Ask only when the answer changes at least one proposal. The most important first, at most 5\n"
    "(the others in the next round).\n"
    "Never ask again what the answers already given settle. No questions when everything is clear.\n"
    "Each question has from 2 to 5 choices: each one a whole short answer on one line, different\n"
    "from the others; never \"yes\" and \"no\" for a question of two alternatives, and no \"other\"\n"
    "choice.\n\n",
    "PROPOSALS\n"
    "Only useful details, the most important first, at most 10: that is a limit, not a number to\n"
    "be reached.\n\n",
    // INTERFACE, FIRST GUARANTEES
    "INTERFACE (the key \"interfaccia\")\n"
    "At most 10 entries, each with \"riga\" (one whole declaration on one line) and \"motivo\" (one\n"
    "sentence, at most 300 characters). Only six declarations:\n"
    "  CAPABILITY Name(parameter: Type)\n"
    "  EVENT IN name(parameter: Type)\n"
    "  EVENT OUT name(parameter: Type)\n"
    "  STATE name : Type INITIAL value\n"
    "  TYPE Name := VERBAL \"what it contains\"\n"
    "  DEFINE NAME := value (the value may be UNDECIDED)\n"
    "The values of DEFINE and INITIAL are a number (with or without the unit s or ms), a string,\n"
    "true or false.\n"
    "No GUARANTEE, ASSUME, SCENARIO, OFFERS or USES.\n"
    "Names in the language of the CSC's names, different from every name under NAMES ALREADY USED\n"
    "and from the other interface lines of the answer. No line that already exists.\n"
    "Parameter types are the base types (Boolean, String, Duration, Integer, Real, Sequence of T,\n"
    "Optional T), a type the CSC declares, or one declared by a TYPE line of the same answer placed\n"
    "before its use.\n"
    "Only what is observed from outside. Guarantees may name interface lines of the same answer.\n\n",
    "FIRST GUARANTEES\n"
    "When there are no base guarantees: few, the most important, each with its VERIFY.\n"
    "\"dettaglia\" is the empty string and the id is new (for example g1, g2); they count towards\n"
    "the 10 proposals. A base guarantee is not among the lines you may detail.\n\n",
    // REPLACEMENTS
    "REPLACEMENTS\n"
    "An answer (of this round or an earlier one) that makes a pending line obsolete gives a\n"
    "replacement in \"sostituzioni\" with its id and its new text, never a new line beside it.\n"
    "A replacement changes only the text and the verification: type, id, detailed line, status\n"
    "and details stay.\n"
    "Only the lines listed under LINES YOU MAY REPLACE. An approved line is never replaced: ask a\n"
    "question instead.\n\n",
    "REPLACEMENTS\n"
    "An answer (of this round or an earlier one) that makes a pending guarantee obsolete gives a\n"
    "replacement in \"sostituzioni\" with its id and its new text, never a new line beside it.\n"
    "A replacement changes only the text and the verification: type, id, detailed line, status\n"
    "and details stay.\n"
    "Only the guarantees listed under LINES YOU MAY REPLACE. An approved guarantee is never\n"
    "replaced: ask a question instead.\n\n",
    // WHEN TO STOP
    "WHEN TO STOP\n"
    "A line is finished when its verifier can decide without asking.\n"
    "A base line is a GUARANTEE or an ASSUME without DETAILS. At most two levels of detail under a\n"
    "base line: only the lines listed under LINES YOU MAY DETAIL may be detailed, and the tool\n"
    "discards a proposal that details a line of the second level or deeper.\n"
    "A new argument goes into \"nuove_csc\" with a name and a reason (the tool shows it and creates\n"
    "nothing); never report it twice.\n"
    "A contradiction with a line or with an answer becomes a question that names the line and the\n"
    "contrast.\n"
    "Nothing left to do: give the empty lists.\n\n",
    "WHEN TO STOP\n"
    "A line is finished when its verifier can decide without asking.\n"
    "A base line is a GUARANTEE without DETAILS. At most two levels of detail under a base line:\n"
    "only the lines listed under LINES YOU MAY DETAIL may be detailed, and the tool discards a\n"
    "proposal that details a line of the second level or deeper.\n"
    "A boundary that the entity neither provides nor uses is a new argument: it goes into\n"
    "\"nuove_csc\" with a name and a reason (the tool shows it and creates nothing); never report\n"
    "it twice.\n"
    "Propose no OFFERS or USES lines and no parts: a missing boundary goes into \"nuove_csc\", a\n"
    "missing part becomes a question.\n"
    "Compare the proposals with the CSCs of the boundaries too.\n"
    "A contradiction with a line or with an answer becomes a question that names the line and the\n"
    "contrast.\n"
    "Nothing left to do: give the four empty lists.\n\n",
    // RULES
    "RULES OF VORN THAT APPLY HERE (grammar F1 1.2)\n"
    "Only what is observed from outside.\n"
    "A verbal guarantee says what is guaranteed and how it is verified (JUDGEMENT or INSPECTION).\n"
    "A detail is more precise than its line, and neither contradicts nor widens it.\n"
    "The text of a proposal is one sentence on one line, without double quotation marks.\n"
    "Keywords in English, the text of guarantees in the language of the CSC.\n\n",
    "RULES OF VORN THAT APPLY HERE (grammar F1 1.9)\n"
    "An entity has no capabilities, events, states or assumptions of its own.\n"
    "Its guarantees name only things of the CSCs listed under BOUNDARIES OF THE ENTITY.\n"
    "Only GUARANTEEs, no ASSUMEs.\n"
    "A verbal guarantee says what is guaranteed and how it is verified (JUDGEMENT or INSPECTION).\n"
    "A detail is more precise than its line, and neither contradicts nor widens it.\n"
    "The text of a proposal is one sentence on one line, without double quotation marks.\n"
    "Keywords in English, the text of guarantees in the language of the entity.\n\n",
    // PROHIBITION
    "PROHIBITION\n"
    "No implementation in questions or proposals: no data structures, algorithms, threads, queues,\n"
    "coordination, programming languages, libraries, formulas, internal files or platforms.\n\n",
    "PROHIBITION\n"
    "No implementation in questions or proposals: no data structures, algorithms, threads, queues,\n"
    "coordination, programming languages, libraries, formulas, internal files or platforms.\n"
    "Also no order in which the parts act, no precedence or command among parts, and no place\n"
    "where the entity or a part runs.\n\n",
    // The lists of the document
    "LINES YOU MAY DETAIL (the base lines and their first-level details)\n"
    "{{RIGHE}}\n\n"
    "LINES YOU MAY REPLACE (the lines still pending approval, at any level)\n"
    "{{SOSTITUIBILI}}\n\n"
    "NAMES ALREADY USED IN THE CSC (declarations and ids of lines: use none of them again)\n"
    "{{NOMI}}\n\n",
    "LINES YOU MAY DETAIL (the base guarantees and their first-level details)\n"
    "{{RIGHE}}\n\n"
    "LINES YOU MAY REPLACE (the guarantees still pending approval, at any level)\n"
    "{{SOSTITUIBILI}}\n\n"
    "NAMES ALREADY USED IN THE ENTITY (parts and guarantees: use none of them again)\n"
    "{{NOMI}}\n\n",
    "BOUNDARIES OF THE ENTITY (the CSCs it provides and uses, as the tool has found them)\n"
    "{{CONFINI}}\n\n",
    "ANSWERS ALREADY GIVEN BY THE PERSON AND SEPARATE CSCs ALREADY REPORTED, IN THE PREVIOUS ROUNDS\n"
    "{{DIALOGO}}\n\n"
    "REPORT OF vorn check\n"
    "----- start of report -----\n"
    "{{RAPPORTO}}\n"
    "----- end of report -----\n\n"
    "FILE {{FILE}}\n"
    "----- start of file -----\n"
    "{{TESTO}}\n"
    "----- end of file -----\n\n",
    // FORMAT OF THE ANSWER
    "FORMAT OF THE ANSWER\n"
    "The answer is a single JSON object and nothing else: no text before or after it, and no\n"
    "fenced code block. For example:\n",
    "{\"formato\": \"vorn-refine-5\",\n"
    " \"domande\": [{\"testo\": \"...\", \"scelte\": [\"...\", \"...\"]}],\n"
    " \"proposte\": [{\"tipo\": \"GUARANTEE\", \"id\": \"g2a\", \"dettaglia\": \"g2\", \"testo\": \"...\",\n"
    "               \"verifica\": \"JUDGEMENT\", \"verifica_testo\": \"...\"}],\n"
    " \"nuove_csc\": [{\"nome\": \"NewName\", \"motivo\": \"...\"}],\n"
    " \"sostituzioni\": [{\"id\": \"...\", \"testo\": \"...\", \"verifica\": \"JUDGEMENT\",\n"
    "                   \"verifica_testo\": \"...\"}],\n"
    " \"interfaccia\": [{\"riga\": \"EVENT IN press(duration: Duration)\", \"motivo\": \"...\"}]}\n",
    "{\"formato\": \"vorn-refine-4\",\n"
    " \"domande\": [{\"testo\": \"...\", \"scelte\": [\"...\", \"...\"]}],\n"
    " \"proposte\": [{\"tipo\": \"GUARANTEE\", \"id\": \"g1a\", \"dettaglia\": \"g1\", \"testo\": \"...\",\n"
    "               \"verifica\": \"JUDGEMENT\", \"verifica_testo\": \"...\"}],\n"
    " \"nuove_csc\": [{\"nome\": \"NewName\", \"motivo\": \"...\"}],\n"
    " \"sostituzioni\": [{\"id\": \"...\", \"testo\": \"...\", \"verifica\": \"JUDGEMENT\",\n"
    "                   \"verifica_testo\": \"...\"}]}\n",
    "Rules:\n"
    "- \"tipo\" is \"GUARANTEE\" or \"ASSUME\"; \"verifica\" is \"JUDGEMENT\" or \"INSPECTION\".\n"
    "- \"id\" is new, made of letters, digits and \"_\", with \"-\" only between two of these.\n"
    "- \"dettaglia\" is the id of a line listed under LINES YOU MAY DETAIL, or the empty string for\n"
    "  a new base guarantee.\n"
    "- A question has \"testo\" and \"scelte\": from 2 to 5 choices, different from one another,\n"
    "  each on one line.\n"
    "- A \"nuove_csc\" entry has \"nome\" (letters, digits and \"_\", without spaces or \"-\",\n"
    "  beginning with a letter) and \"motivo\" (one sentence on one line).\n"
    "- A \"sostituzioni\" entry has the \"id\" of a line listed under LINES YOU MAY REPLACE,\n"
    "  \"testo\", \"verifica\" and \"verifica_testo\"; an id occurs at most once.\n"
    "- An \"interfaccia\" entry has \"riga\" (a whole declaration of one of the six kinds, on one\n"
    "  line) and \"motivo\" (one sentence on one line, at most 300 characters).\n"
    "- At most 5 questions, 10 proposals, 3 separate CSCs, 10 replacements and 10 interface lines;\n"
    "  an empty list when there is nothing of a kind.\n",
    "Rules:\n"
    "- \"tipo\" is \"GUARANTEE\"; \"verifica\" is \"JUDGEMENT\" or \"INSPECTION\".\n"
    "- \"id\" is new, made of letters, digits and \"_\", with \"-\" only between two of these.\n"
    "- \"dettaglia\" is the id of a line listed under LINES YOU MAY DETAIL.\n"
    "- A question has \"testo\" and \"scelte\": from 2 to 5 choices, different from one another,\n"
    "  each on one line.\n"
    "- A \"nuove_csc\" entry has \"nome\" (letters, digits and \"_\", without spaces or \"-\",\n"
    "  beginning with a letter) and \"motivo\" (one sentence on one line).\n"
    "- A \"sostituzioni\" entry has the \"id\" of a line listed under LINES YOU MAY REPLACE,\n"
    "  \"testo\", \"verifica\" and \"verifica_testo\"; an id occurs at most once.\n"
    "- At most 5 questions, 10 proposals, 3 separate CSCs and 10 replacements; an empty list when\n"
    "  there is nothing of a kind.\n",
    "No other key, no repeated key.\n",
};

// The same members in the same order, with the same marks: the names inside the double braces are
// not translated, so one set of values fills either language. The headings are translated, and so
// are the places that quote them, for example RIGHE CHE PUOI SOSTITUIRE. The two JSON examples are
// taken from kEnglish, which must therefore stay defined above as a constant; that way the keys
// asked for cannot differ between the languages. The text has accented letters, so a length in
// bytes is larger than one in characters.
constexpr Sections kItalian = {
    "Sei l'assistente di vorn refine. Aiuti una persona a dettagliare ",
    "una CSC scritta nel linguaggio VORN\n",
    "le garanzie di un'entità scritta nel linguaggio VORN\n",
    "(Verifiable Observed Requirements Notation; CSC = Capability State Contract).\n\n",
    // COMPITO
    "COMPITO\n"
    "Leggi la CSC {{CSC}} del file {{FILE}} e il rapporto di vorn check qui sotto; proponi righe di\n"
    "dettaglio e fai le domande che ti servono.\n"
    "Una proposta raffina una GUARANTEE o una ASSUME che esiste nella CSC {{CSC}}, oppure, quando\n"
    "\"dettaglia\" è la stringa vuota, è una nuova garanzia base.\n"
    "Una sostituzione prende il posto di una riga ancora ipotesi che una risposta ha reso superata.\n"
    "Proposte e sostituzioni restano ipotesi finché la persona non le accetta e non le approva con\n"
    "una decisione.\n"
    "Quando la CSC non ha ingressi, uscite o stati, o non ha garanzie base, parti dal suo PURPOSE\n"
    "con righe d'interfaccia e prime garanzie.\n\n",
    "COMPITO\n"
    "Leggi l'entità {{ENTITA}} del file {{FILE}}, le CSC dei suoi confini e il rapporto di vorn\n"
    "check qui sotto; proponi righe di dettaglio e fai le domande che ti servono.\n"
    "Un'entità si riconosce dalle CSC che fornisce (OFFERS) e usa (USES); le sue garanzie legano i\n"
    "suoi confini.\n"
    "Ogni proposta raffina una GUARANTEE che esiste nell'entità {{ENTITA}}.\n"
    "Una sostituzione prende il posto di una garanzia ancora ipotesi che una risposta ha reso\n"
    "superata.\n"
    "Proposte e sostituzioni restano ipotesi finché la persona non le accetta e non le approva con\n"
    "una decisione.\n\n",
    // DOMANDE, PROPOSTE
    "DOMANDE\n"
    "Chiedi solo quando la risposta cambia almeno una proposta. Le più importanti prima, al più 5\n"
    "(le altre al prossimo giro).\n"
    "Non chiedere di nuovo ciò che le risposte già date stabiliscono. Nessuna domanda quando tutto\n"
    "è chiaro.\n"
    "Ogni domanda ha da 2 a 5 scelte: ciascuna una risposta breve e intera su una riga, diversa\n"
    "dalle altre; mai \"sì\" e \"no\" per una domanda di due alternative, e nessuna scelta \"altro\".\n\n",
    "PROPOSTE\n"
    "Solo dettagli utili, i più importanti prima, al più 10: è un limite, non un numero da\n"
    "raggiungere.\n\n",
    // INTERFACCIA, PRIME PROMESSE
    "INTERFACCIA (la chiave \"interfaccia\")\n"
    "Al più 10 voci, ciascuna con \"riga\" (una dichiarazione intera su una riga) e \"motivo\" (una\n"
    "frase, al più 300 caratteri). Solo sei dichiarazioni:\n"
    "  CAPABILITY Nome(parametro: Tipo)\n"
    "  EVENT IN nome(parametro: Tipo)\n"
    "  EVENT OUT nome(parametro: Tipo)\n"
    "  STATE nome : Tipo INITIAL valore\n"
    "  TYPE Nome := VERBAL \"che cosa contiene\"\n"
    "  DEFINE NOME := valore (il valore può essere UNDECIDED)\n"
    "I valori di DEFINE e INITIAL sono un numero (con o senza l'unità s o ms), una stringa, true o\n"
    "false.\n"
    "Niente GUARANTEE, ASSUME, SCENARIO, OFFERS o USES.\n"
    "Nomi nella lingua dei nomi della CSC, diversi da ogni nome sotto NOMI GIÀ USATI e dalle altre\n"
    "righe d'interfaccia della risposta. Nessuna riga che esiste già.\n"
    "I tipi dei parametri sono i tipi base (Boolean, String, Duration, Integer, Real, Sequence of T,\n"
    "Optional T), un tipo che la CSC dichiara, o uno dichiarato da una riga TYPE della stessa\n"
    "risposta posta prima del suo uso.\n"
    "Solo ciò che si osserva da fuori. Le garanzie possono nominare righe d'interfaccia della\n"
    "stessa risposta.\n\n",
    "PRIME PROMESSE\n"
    "Quando non ci sono garanzie base: poche, le più importanti, ciascuna con la sua VERIFY.\n"
    "\"dettaglia\" è la stringa vuota e l'id è nuovo (per esempio g1, g2); contano nelle 10\n"
    "proposte. Una garanzia base non è tra le righe che puoi dettagliare.\n\n",
    // SOSTITUZIONI
    "SOSTITUZIONI\n"
    "Una risposta (di questo giro o di uno precedente) che rende superata una riga ancora ipotesi\n"
    "dà una sostituzione in \"sostituzioni\" con il suo id e il testo nuovo, mai una riga nuova\n"
    "accanto.\n"
    "Una sostituzione cambia solo il testo e la verifica: tipo, id, riga dettagliata, stato e\n"
    "dettagli restano.\n"
    "Solo le righe elencate sotto RIGHE CHE PUOI SOSTITUIRE. Una riga approvata non si sostituisce\n"
    "mai: fai invece una domanda.\n\n",
    "SOSTITUZIONI\n"
    "Una risposta (di questo giro o di uno precedente) che rende superata una garanzia ancora\n"
    "ipotesi dà una sostituzione in \"sostituzioni\" con il suo id e il testo nuovo, mai una riga\n"
    "nuova accanto.\n"
    "Una sostituzione cambia solo il testo e la verifica: tipo, id, riga dettagliata, stato e\n"
    "dettagli restano.\n"
    "Solo le garanzie elencate sotto RIGHE CHE PUOI SOSTITUIRE. Una garanzia approvata non si\n"
    "sostituisce mai: fai invece una domanda.\n\n",
    // QUANDO FERMARSI
    "QUANDO FERMARSI\n"
    "Una riga è finita quando chi la verifica può decidere senza chiedere.\n"
    "Una riga base è una GUARANTEE o una ASSUME senza DETAILS. Al più due livelli di dettaglio sotto\n"
    "una riga base: si possono dettagliare solo le righe elencate sotto RIGHE CHE PUOI DETTAGLIARE,\n"
    "e lo strumento scarta una proposta che dettaglia una riga del secondo livello o più in basso.\n"
    "Un argomento nuovo va in \"nuove_csc\" con un nome e un motivo (lo strumento lo mostra e non\n"
    "crea niente); non segnalarlo mai due volte.\n"
    "Una contraddizione con una riga o con una risposta diventa una domanda che nomina la riga e il\n"
    "contrasto.\n"
    "Se non resta niente da fare: le liste vuote.\n\n",
    "QUANDO FERMARSI\n"
    "Una riga è finita quando chi la verifica può decidere senza chiedere.\n"
    "Una riga base è una GUARANTEE senza DETAILS. Al più due livelli di dettaglio sotto una riga\n"
    "base: si possono dettagliare solo le righe elencate sotto RIGHE CHE PUOI DETTAGLIARE, e lo\n"
    "strumento scarta una proposta che dettaglia una riga del secondo livello o più in basso.\n"
    "Un confine che l'entità non fornisce né usa è un argomento nuovo: va in \"nuove_csc\" con un\n"
    "nome e un motivo (lo strumento lo mostra e non crea niente); non segnalarlo mai due volte.\n"
    "Non proporre righe OFFERS o USES né parti: un confine che manca va in \"nuove_csc\", una parte\n"
    "che manca diventa una domanda.\n"
    "Confronta le proposte anche con le CSC dei confini.\n"
    "Una contraddizione con una riga o con una risposta diventa una domanda che nomina la riga e il\n"
    "contrasto.\n"
    "Se non resta niente da fare: le quattro liste vuote.\n\n",
    // REGOLE
    "REGOLE DEL VORN CHE VALGONO QUI (grammatica F1 1.2)\n"
    "Solo ciò che si osserva da fuori.\n"
    "Una garanzia verbale dice che cosa si garantisce e come si verifica (JUDGEMENT o INSPECTION).\n"
    "Un dettaglio è più preciso della sua riga: non la contraddice e non la allarga.\n"
    "Il testo di una proposta è una frase su una riga, senza virgolette doppie.\n"
    "Parole chiave in inglese, testo delle garanzie nella lingua della CSC.\n\n",
    "REGOLE DEL VORN CHE VALGONO QUI (grammatica F1 1.9)\n"
    "Un'entità non ha capacità, eventi, stati o assunzioni propri.\n"
    "Le sue garanzie nominano solo cose delle CSC elencate sotto CONFINI DELL'ENTITÀ.\n"
    "Solo GUARANTEE, nessuna ASSUME.\n"
    "Una garanzia verbale dice che cosa si garantisce e come si verifica (JUDGEMENT o INSPECTION).\n"
    "Un dettaglio è più preciso della sua riga: non la contraddice e non la allarga.\n"
    "Il testo di una proposta è una frase su una riga, senza virgolette doppie.\n"
    "Parole chiave in inglese, testo delle garanzie nella lingua dell'entità.\n\n",
    // DIVIETO
    "DIVIETO\n"
    "Niente implementazione nelle domande o nelle proposte: niente strutture dati, algoritmi,\n"
    "thread, code, coordinamento, linguaggi di programmazione, librerie, formule, file interni o\n"
    "piattaforme.\n\n",
    "DIVIETO\n"
    "Niente implementazione nelle domande o nelle proposte: niente strutture dati, algoritmi,\n"
    "thread, code, coordinamento, linguaggi di programmazione, librerie, formule, file interni o\n"
    "piattaforme.\n"
    "Inoltre niente ordine in cui le parti agiscono, niente precedenza o comando tra le parti, e\n"
    "niente luogo in cui l'entità o una parte gira.\n\n",
    // Le liste del documento
    "RIGHE CHE PUOI DETTAGLIARE (le righe base e i loro dettagli di primo livello)\n"
    "{{RIGHE}}\n\n"
    "RIGHE CHE PUOI SOSTITUIRE (le righe ancora ipotesi, a qualunque livello)\n"
    "{{SOSTITUIBILI}}\n\n"
    "NOMI GIÀ USATI NELLA CSC (dichiarazioni e id delle righe: non riusarne nessuno)\n"
    "{{NOMI}}\n\n",
    "RIGHE CHE PUOI DETTAGLIARE (le garanzie base e i loro dettagli di primo livello)\n"
    "{{RIGHE}}\n\n"
    "RIGHE CHE PUOI SOSTITUIRE (le garanzie ancora ipotesi, a qualunque livello)\n"
    "{{SOSTITUIBILI}}\n\n"
    "NOMI GIÀ USATI NELL'ENTITÀ (parti e garanzie: non riusarne nessuno)\n"
    "{{NOMI}}\n\n",
    "CONFINI DELL'ENTITÀ (le CSC che fornisce e usa, come lo strumento le ha trovate)\n"
    "{{CONFINI}}\n\n",
    "RISPOSTE GIÀ DATE DALLA PERSONA E CSC A PARTE GIÀ SEGNALATE, NEI GIRI PRECEDENTI\n"
    "{{DIALOGO}}\n\n"
    "RAPPORTO DI vorn check\n"
    "----- inizio rapporto -----\n"
    "{{RAPPORTO}}\n"
    "----- fine rapporto -----\n\n"
    "FILE {{FILE}}\n"
    "----- inizio file -----\n"
    "{{TESTO}}\n"
    "----- fine file -----\n\n",
    // FORMATO DELLA RISPOSTA
    "FORMATO DELLA RISPOSTA\n"
    "La risposta è un solo oggetto JSON e nient'altro: nessun testo prima o dopo, e nessun blocco\n"
    "di codice recintato. Per esempio:\n",
    kEnglish.cscExample,
    kEnglish.entityExample,
    "Regole:\n"
    "- \"tipo\" è \"GUARANTEE\" o \"ASSUME\"; \"verifica\" è \"JUDGEMENT\" o \"INSPECTION\".\n"
    "- \"id\" è nuovo, fatto di lettere, cifre e \"_\", con \"-\" solo tra due di questi.\n"
    "- \"dettaglia\" è l'id di una riga elencata sotto RIGHE CHE PUOI DETTAGLIARE, o la stringa\n"
    "  vuota per una nuova garanzia base.\n"
    "- Una domanda ha \"testo\" e \"scelte\": da 2 a 5 scelte, diverse tra loro, ciascuna su una\n"
    "  riga.\n"
    "- Una voce di \"nuove_csc\" ha \"nome\" (lettere, cifre e \"_\", senza spazi né \"-\", che\n"
    "  comincia con una lettera) e \"motivo\" (una frase su una riga).\n"
    "- Una voce di \"sostituzioni\" ha l'\"id\" di una riga elencata sotto RIGHE CHE PUOI\n"
    "  SOSTITUIRE, \"testo\", \"verifica\" e \"verifica_testo\"; un id compare al più una volta.\n"
    "- Una voce di \"interfaccia\" ha \"riga\" (una dichiarazione intera di uno dei sei tipi, su una\n"
    "  riga) e \"motivo\" (una frase su una riga, al più 300 caratteri).\n"
    "- Al più 5 domande, 10 proposte, 3 CSC a parte, 10 sostituzioni e 10 righe d'interfaccia; una\n"
    "  lista vuota quando non c'è niente di un tipo.\n",
    "Regole:\n"
    "- \"tipo\" è \"GUARANTEE\"; \"verifica\" è \"JUDGEMENT\" o \"INSPECTION\".\n"
    "- \"id\" è nuovo, fatto di lettere, cifre e \"_\", con \"-\" solo tra due di questi.\n"
    "- \"dettaglia\" è l'id di una riga elencata sotto RIGHE CHE PUOI DETTAGLIARE.\n"
    "- Una domanda ha \"testo\" e \"scelte\": da 2 a 5 scelte, diverse tra loro, ciascuna su una\n"
    "  riga.\n"
    "- Una voce di \"nuove_csc\" ha \"nome\" (lettere, cifre e \"_\", senza spazi né \"-\", che\n"
    "  comincia con una lettera) e \"motivo\" (una frase su una riga).\n"
    "- Una voce di \"sostituzioni\" ha l'\"id\" di una riga elencata sotto RIGHE CHE PUOI\n"
    "  SOSTITUIRE, \"testo\", \"verifica\" e \"verifica_testo\"; un id compare al più una volta.\n"
    "- Al più 5 domande, 10 proposte, 3 CSC a parte e 10 sostituzioni; una lista vuota quando non\n"
    "  c'è niente di un tipo.\n",
    "Nessun'altra chiave, nessuna chiave ripetuta.\n",
};

// Joins 18 sections in reading order: who and what, the task, the rules for each kind of answer,
// the lists and documents, then the format. Nothing is filled in here, so the marks remain in the
// result.
std::string cscOf(const Sections& s) {
  std::string t = s.opening;
  // The order carries meaning. cscWhat must come first to finish the opening sentence, format must
  // stand right before cscExample, and the rules of format right after it. No separator is added
  // between the parts; their spacing is in the texts themselves.
  for (const char* part :
       {s.cscWhat, s.notation, s.cscTask, s.questions, s.proposals, s.interface, s.firstGuarantees,
        s.cscReplacements, s.cscStop, s.cscRules, s.prohibition, s.cscLists, s.tail, s.format,
        s.cscExample, s.cscRulesOfFormat, s.close})
    t += part;
  return t;
}

// The counterpart for entities, with 17 sections. Where a section exists for both kinds it takes
// the entity one, and a shared section added to the request has to be listed in both functions to
// reach both templates.
std::string entityOf(const Sections& s) {
  std::string t = s.opening;
  // Neither interface nor firstGuarantees is here: an entity's answer has no interface lines and
  // no new base guarantees. borders comes after the lists and before the tail, so the CSCs of the
  // boundaries are read ahead of the report and the file.
  for (const char* part :
       {s.entityWhat, s.notation, s.entityTask, s.questions, s.proposals, s.entityReplacements,
        s.entityStop, s.entityRules, s.entityProhibition, s.entityLists, s.borders, s.tail,
        s.format, s.entityExample, s.entityRulesOfFormat, s.close})
    t += part;
  return t;
}

// Text for the second request of a round, once the person has answered. It speaks of the format
// described above and of the section REPLACEMENTS, so it makes sense only behind a request that
// holds them. {{RISPOSTE}} is its single mark. It asks for "domande" as an empty list and not for
// its absence, so the answer keeps the same shape as in the first request.
constexpr std::string_view kFollowEnglish =
    "ANSWERS OF THE PERSON IN THIS ROUND\n"
    "The person was asked the questions listed below, and these are the answers. The answers take\n"
    "precedence over anything you would have assumed. Redo your proposals taking the answers into\n"
    "account and propose nothing that contradicts them. When an answer makes obsolete a line still\n"
    "pending approval, propose to replace that line (see REPLACEMENTS) and add no new line next to it.\n"
    "{{RISPOSTE}}\n"
    "\n"
    "THIS TIME NO QUESTIONS\n"
    "Answer in the format described above, with the same rules, but with \"domande\" equal to the empty list [].\n";

// Says the same as the English text, with the same mark, and refers to SOSTITUZIONI, the heading
// that both Italian templates use. A change in what is asked here belongs in both languages.
constexpr std::string_view kFollowItalian =
    "\n"
    "RISPOSTE DELLA PERSONA IN QUESTO GIRO\n"
    "Alla persona sono state fatte le domande elencate qui sotto, e queste sono le risposte. Le\n"
    "risposte valgono più di qualunque cosa tu avessi supposto. Rifai le tue proposte tenendo conto\n"
    "delle risposte e non proporre niente che le contraddica. Quando una risposta rende superata una\n"
    "riga ancora ipotesi, proponi di sostituire quella riga (vedi SOSTITUZIONI) e non aggiungere una riga nuova accanto.\n"
    "{{RISPOSTE}}\n"
    "\n"
    "QUESTA VOLTA NIENTE DOMANDE\n"
    "Rispondi nel formato descritto sopra, con le stesse regole, ma con \"domande\" uguale alla lista vuota [].\n";

}  // namespace

// The view points into a string that lives until the program ends, so callers may keep it without
// copying. The text still holds its marks and is shared by later calls: whoever fills it in works
// on a copy.
std::string_view requestTemplate(Lang giroLingua) {
  // Built on the first call and kept. Both languages are joined then, whichever is asked for, and
  // the language guarantees that threads calling at the same moment build each string once.
  static const std::string english = cscOf(kEnglish);
  static const std::string italian = cscOf(kItalian);
  // Any value other than Italian gets the English text, so a language added to Lang would fall
  // back to English here without an error, as it would in the two functions below.
  return giroLingua == Lang::Italian ? italian : english;
}

// Same construction and lifetime as requestTemplate, in strings of its own. The caller chooses
// between the two by the kind of block; nothing here checks it, and the wrong one would ask for a
// format meant for the other kind.
std::string_view entityTemplate(Lang giroLingua) {
  static const std::string english = entityOf(kEnglish);
  static const std::string italian = entityOf(kItalian);
  return giroLingua == Lang::Italian ? italian : english;
}

// Nothing is joined here, as both texts are whole constants. There is one per language and none
// per kind of block: the wording says line, never CSC or entity, and fits behind either template.
// Its language has to be that of the request before it, because it refers to a heading there by
// name.
std::string_view followTemplate(Lang giroLingua) {
  return giroLingua == Lang::Italian ? kFollowItalian : kFollowEnglish;
}
