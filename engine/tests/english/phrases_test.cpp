// English phrase finding around a cursor.
#include "en_fixture.h"

namespace english_test {
namespace {

using engine::english::find_phrases;

// The phrases found at a character position, featured ones marked with "*".
Strings phrases(EnDict& d, const std::string& text, size_t position) {
  auto r = find_phrases(d.db(), text, position);
  EXPECT_TRUE(r) << common::error_text(r.error());
  if (!r) return {};
  Strings out;
  for (const auto& e : *r) {
    EXPECT_TRUE(e.phrase);
    EXPECT_FALSE(e.base_of || e.idea);
    out.push_back(e.featured ? e.word + "*" : e.word);
  }
  return out;
}

TEST(EnglishPhrases, FoundThroughBaseFormsWithinTheClause) {
  EnDict d;
  d.words({"give up", "give", "up"});
  d.form("gave", "give");
  const std::string text = "He gave up smoking. Give up";
  EXPECT_EQ(phrases(d, text, 8), (Strings{"give up"}));   // on "up": "gave up", then "give up"
  EXPECT_EQ(phrases(d, text, 3), (Strings{"give up"}));   // on "gave"
  EXPECT_EQ(phrases(d, text, 12), (Strings{}));           // on "smoking": no phrase holds it
  EXPECT_EQ(phrases(d, text, 26), (Strings{"give up"}));  // a new clause after the period
  EXPECT_EQ(phrases(d, "Look, up", 6), (Strings{}));
  EXPECT_EQ(phrases(d, "give - up", 7), (Strings{}));     // the lone hyphen has no letters
  EXPECT_EQ(phrases(d, "give 2 up", 7), (Strings{"give up"}));  // a digit separates words only

  d.word("gave up");
  EXPECT_EQ(phrases(d, text, 8), (Strings{"gave up"}));  // the plain words come first; one per run
}

// An inflected form that is a headword of its own ("turned on" adj.) never hides the featured
// phrase of its base words: both are found, for the popup to put the featured one first. A second
// phrase that is not featured is never added.
TEST(EnglishPhrases, AnInflectedHeadwordLeavesTheFeaturedPhraseOfItsBaseWordsFound) {
  EnDict d;
  d.words({"turned on", "turn on", "looking for", "look for", "given up", "give up", "fed up", "feed up"});
  d.form("turned", "turn");
  d.form("looking", "look");
  d.form("given", "give");
  d.form("fed", "feed");
  d.featured("turn on");
  d.featured("look for");
  d.featured("fed up");
  const struct {
    std::string text, word;
    Strings expected;
  } cases[] = {
      {"She turned on the light.", "turned", {"turned on", "turn on*"}},
      {"She turned on the light.", "on", {"turned on", "turn on*"}},
      {"She is looking for her keys.", "looking", {"looking for", "look for*"}},
      {"He has given up.", "given", {"given up"}},  // give up is no featured phrase here
      {"I am fed up.", "fed", {"fed up*"}},          // the featured form itself: nothing more
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phrases(d, c.text, c.text.find(c.word)), c.expected) << c.text << " @ " << c.word;
  }
}

// Accented letters belong to the word, and a phrase is also found through the spelling without
// them.
TEST(EnglishPhrases, AccentedWords) {
  EnDict d;
  d.words({"cafe au lait", "naive realism"});
  EXPECT_EQ(phrases(d, "Un caf\u00E9 au lait, s'il vous pla\u00EEt", 4), (Strings{"cafe au lait"}));
  EXPECT_EQ(phrases(d, "na\u00EFve realism", 2), (Strings{"naive realism"}));
}

TEST(EnglishPhrases, CursorNotOnAWord) {
  EnDict d;
  d.words({"give up"});
  // A space, a digit, a CJK character, beyond the text.
  for (size_t position : {4u, 8u, 10u, 99u}) EXPECT_EQ(phrases(d, "give up 2 日本", position), (Strings{})) << position;
}

TEST(EnglishPhrases, LongestFirstThenByStart) {
  EnDict d;
  d.words({"take care", "take care of", "care of yourself", "care of", "of yourself", "a b c d e f g", "b c d e f g"});
  EXPECT_EQ(phrases(d, "Please take care of yourself!", 12),
            (Strings{"take care of", "care of yourself", "take care", "care of"}));
  // Seven words are never tried; six are.
  EXPECT_EQ(phrases(d, "a b c d e f g", 6), (Strings{"b c d e f g"}));
}

TEST(EnglishPhrases, FragmentsAndRepeatsAndFeatured) {
  EnDict d;
  d.words({"give", "give up", "go go", "pick up"});
  d.featured("pick up");
  EXPECT_EQ(phrases(d, "xgive up", 6), (Strings{"give up"}));  // "xgive" holds the known "give"
  EXPECT_EQ(phrases(d, "go go go", 3), (Strings{"go go"}));    // two runs, one phrase text
  EXPECT_EQ(phrases(d, "PICK up", 0), (Strings{"pick up*"}));
  d.exec("DROP TABLE kivomar_phrases");
  EXPECT_EQ(phrases(d, "pick up", 0), (Strings{"pick up"}));  // no list: not featured, no error
  d.exec("DROP TABLE forms");
  EXPECT_FALSE(find_phrases(d.db(), "pick up", 0));
}


// A phrasal verb the list lets stand split is found across a pronoun or a short noun phrase (a
// determiner, up to two modifiers and a noun), with the pointer on its verb or its particle; never
// across more, nor across a clause, never where the particle opens a noun phrase of its own unless
// the list gives the particle an object of its own, and never for a phrase the list does not let
// split.
TEST(EnglishPhrases, SplitPhrasalVerbs) {
  EnDict d;
  d.words({"turn off", "pick up", "put on", "get in", "look up", "call off", "cut back", "follow through",
           "talk into", "walk through"});
  d.form("turned", "turn");
  d.form("called", "call");
  d.form("follows", "follow");
  d.form("talked", "talk");
  d.split("turn off");
  d.split("pick up");
  d.split("put on");
  d.split("look up");
  d.split("call off");
  d.split("cut back");
  d.split("follow through");
  d.split("talk into", true);
  d.split("walk through", true);
  d.featured("get in");
  const struct {
    std::string text, word;  // the pointer on the first letter of `word`
    Strings expected;
  } cases[] = {
      {"Please turn it off.", "turn", {"turn off*"}},
      {"Please turn it off.", "off", {"turn off*"}},
      {"Please turn it off.", "it", {}},                      // the object holds no phrase
      {"She turned the lights off at ten.", "turned", {"turn off*"}},  // through the base form
      {"I will pick her up after school.", "up", {"pick up*"}},
      {"We pick the kids up", "pick", {"pick up*"}},           // the end of the text ends the clause
      {"Look the word up in a dictionary.", "Look", {"look up*"}},
      {"Turn all the lights off.", "Turn", {"turn off*"}},     // "all" before the determiner
      {"Turn all lights off.", "Turn", {}},                    // ... but not alone before a noun
      {"She put the book on the table.", "put", {}},           // on opens "on the table"
      {"He put the book, on top", "put", {}},                  // a comma ends the clause
      {"Turn to me off", "Turn", {}},                          // "to" is no object
      {"turn - off", "turn", {}},                              // nor a lone hyphen
      {"turn the - off", "turn", {}},
      {"You get it in the end.", "get", {}},                   // get in may not stand split
      {"You get it in.", "get", {}},
      // A determiner, up to two modifiers and a noun; or no determiner.
      {"They called the school trip off.", "called", {"call off*"}},
      {"They called the school trip off.", "off", {"call off*"}},
      {"Cut the dead stems back in spring.", "Cut", {"cut back*"}},
      {"Cut the dead stems back into shape.", "Cut", {"cut back*"}},  // into opens the result
      {"He never follows things through.", "follows", {"follow through*"}},
      {"Cut dead stems back", "back", {"cut back*"}},
      {"Turn the big old red lamps off", "Turn", {}},          // three modifiers
      {"Turn the lamps you like off", "Turn", {}},             // a clause: you is no modifier
      {"Turn the lamps that work off", "Turn", {}},
      {"Pick the kids of Sam up", "Pick", {}},                // a preposition inside
      {"She put the old book on the table.", "put", {}},
      {"She put the new blue dress on the bed.", "put", {}},  // the particle at the window's end
      // A particle with an object of its own.
      {"He talked the manager into a refund.", "talked", {"talk into*"}},
      {"He talked the manager into a refund.", "into", {"talk into*"}},
      {"Can you walk me through the form?", "walk", {"walk through*"}},
      {"Can you walk me through?", "through", {"walk through*"}},
      {"He talked the manager of shops into it", "talked", {}},
      // A measure of degree after the particle is no object of it; a noun or "of" after it is.
      {"Turn the lights off a bit later.", "Turn", {"turn off*"}},
      {"Pick the kids up a little bit", "up", {"pick up*"}},
      {"Turn it off a little more", "Turn", {"turn off*"}},
      {"Turn the two old lamps off a bit later", "Turn", {"turn off*"}},  // read past six words on
      {"She put the cat on a little mat.", "put", {}},
      {"She put the cat on a lot of hay.", "put", {}},
      {"She put the hat on a bit", "put", {"put on*"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phrases(d, c.text, c.text.find(c.word)), c.expected) << c.text << " @ " << c.word;
  }
  // Words of quantity, a side named by a particle, a reflexive pronoun; after the particle words
  // that can be no noun (an adverb, an adjective alone) are no object, a noun after them is.
  d.words({"lay out", "throw in", "pull together", "set up"});
  for (const char* p : {"lay out", "throw in", "pull together", "set up"}) d.split(p);
  d.word("perfectly", "adv. 完美地");
  d.word("late", "adj. 晚");
  d.word("fresh", "adj. 新鮮");
  d.word("bread", "n. 麵包");
  d.word("home", "n. 家\nadv. 回家");
  d.form("sets", "set");
  const struct {
    std::string text, word;
    Strings expected;
  } wider[] = {
      {"Put the back panel on.", "Put", {"put on*"}},
      {"Lay all the pieces out first.", "Lay", {"lay out*"}},
      {"Lay them all out.", "out", {"lay out*"}},
      {"Throw some in.", "Throw", {"throw in*"}},
      {"Pull yourself together.", "Pull", {"pull together*"}},
      {"He sets his teammate up perfectly.", "sets", {"set up*"}},
      {"She set it up late", "set", {"set up*"}},
      {"She set it up perfectly late", "set", {"set up*"}},
      {"She set it up fresh bread", "set", {}},    // a noun after the adjective: an object
      {"She set it up home", "set", {}},           // a word the dictionary gives a noun's line
      {"She set it up zorbly", "set", {}},         // nor one it does not know
      {"Put the back on.", "Put", {}},             // a particle is never the noun itself
      {"Put back the panel on.", "Put", {}},
  };
  for (const auto& c : wider) {
    EXPECT_EQ(phrases(d, c.text, c.text.find(c.word)), c.expected) << c.text << " @ " << c.word;
  }
  // Standing together, the phrase is found once.
  EXPECT_EQ(phrases(d, "turn off it off", 0), (Strings{"turn off*"}));
  d.exec("DROP TABLE kivomar_split_phrases");
  EXPECT_EQ(phrases(d, "Please turn it off.", 7), (Strings{}));  // no such table: nothing split
}

// Where the words of a phrasal verb are something else in the sentence, the phrase follows the
// word: a particle that opens a set phrase of its own ("came out of the blue", "went on foot"; a
// particle and a preposition open none), a verb's form that is a noun after an article or a
// possessive ("your hands"). A time after a split phrase's particle is no object of it.
TEST(EnglishPhrases, WhereTheWordsAreNoPhrasalVerb) {
  EnDict d;
  const char* const verbs[] = {"come out", "come in", "come up", "come down", "go on", "keep up", "hand out",
                               "hold back", "make up", "call up", "put on"};
  for (const char* p : verbs) d.word(p, "v. 片語");
  d.word("get to", "v. 到達");
  d.word("turn to", "v. 轉向");
  d.word("have to", "aux. 必須");
  d.word("go", "v. 去");
  d.word("school", "n. 學校\nv. 教育");
  for (const char* p : {"come out", "come in", "come up", "come down", "go on", "get to", "turn to", "have to"}) {
    d.featured(p);
  }
  for (const char* p : {"keep up", "hand out", "hold back", "make up", "call up", "put on"}) d.split(p);
  d.words({"out of the blue", "on foot", "in time", "up and down", "out of", "up to", "over there", "down the stairs"});
  for (const auto& [form, lemma] : {std::pair{"came", "come"}, {"went", "go"}, {"kept", "keep"}, {"hands", "hand"},
                                    {"holding", "hold"}, {"makes", "make"}, {"called", "call"},
                                    {"got", "get"}, {"turned", "turn"}}) {
    d.form(form, lemma);
  }
  const struct {
    std::string text, word;  // the pointer on the first letter of `word`
    Strings expected;
  } cases[] = {
      {"The news came out of the blue.", "came", {"come out"}},
      {"The news came out of the blue.", "out", {"out of the blue", "come out", "out of"}},
      {"We went on foot.", "went", {"go on"}},
      {"He came in time.", "came", {"come in"}},
      {"He kept walking up and down.", "kept", {"keep up"}},  // split across "walking"
      {"She came out of the room.", "came", {"come out*"}},    // "out of" opens no set phrase
      {"Two men came up to me.", "came", {"come up*"}},
      {"She came down the stairs.", "came", {"come down*"}},  // a particle before a determiner opens none
      {"Don't put your hands out.", "hands", {}},
      {"Don't put your hands out of the window.", "hands", {}},
      {"She hands out the papers.", "hands", {"hand out*"}},
      {"It is no use your holding me back.", "holding", {"hold back*"}},  // an -ing form stays a verb
      {"She makes herself up every morning.", "makes", {"make up*"}},
      {"I called him up each winter.", "called", {"call up*"}},
      {"I called him up next Monday.", "called", {"call up*"}},
      {"She put it on every table.", "put", {}},  // "every table" is an object
      // A verb's phrase in "to" before a bare verb: that "to" marks the infinitive. An auxiliary's
      // phrase takes the verb; a noun after "to" keeps the phrase.
      {"I've got to go back.", "got", {"get to"}},
      {"He turned to go.", "turned", {"turn to"}},
      {"I got to school late.", "got", {"get to*"}},
      {"You have to go.", "have", {"have to*"}},
      {"I got to went", "got", {"get to*"}},  // a verb's inflected form is no infinitive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phrases(d, c.text, c.text.find(c.word)), c.expected) << c.text << " @ " << c.word;
  }
  // A phrasal verb that takes no object is none before a noun phrase, its particle that noun
  // phrase's preposition; a time there is no such noun phrase, nor is what no determiner opens. A
  // phrase that takes an object keeps it (come down is not marked).
  d.objectless("go on");
  d.objectless("come out");
  d.words({"picnic", "day", "hour", "room"});
  d.form("days", "day");
  const struct {
    std::string text, word;
    Strings expected;
  } objectless[] = {
      {"We went on a picnic together.", "went", {"go on"}},
      {"We went on our picnic.", "on", {"go on"}},
      {"She went on talking.", "went", {"go on*"}},
      {"She went on the next day.", "went", {"go on*"}},
      {"She went on a few days later.", "went", {"go on*"}},
      {"She came out an hour later.", "came", {"come out*"}},
      {"She came out of the room.", "came", {"come out*"}},
      {"She came down the stairs.", "came", {"come down*"}},
      {"We went on a", "went", {"go on"}},  // the window ends after the determiner
  };
  for (const auto& c : objectless) {
    EXPECT_EQ(phrases(d, c.text, c.text.find(c.word)), c.expected) << c.text << " @ " << c.word;
  }
  d.exec("DROP TABLE kivomar_objectless_phrases");
  EXPECT_EQ(phrases(d, "We went on a picnic.", 3), (Strings{"go on*"}));  // no such table: nothing marked
}

// A featured phrase inside a longer featured phrase is no longer featured; one overlapping it, or
// inside a phrase that is not featured, stays so.
TEST(EnglishPhrases, TheLongestFeaturedPhraseWins) {
  EnDict d;
  d.words({"get in touch", "get in", "in touch with", "take care", "take care of", "care of yourself"});
  for (const char* p : {"get in touch", "get in", "in touch with", "take care"}) d.featured(p);
  EXPECT_EQ(phrases(d, "Please get in touch with us.", 7), (Strings{"get in touch*", "get in"}));
  EXPECT_EQ(phrases(d, "Please get in touch with us.", 11), (Strings{"get in touch*", "in touch with*", "get in"}));
  // take care of is no featured phrase: take care keeps its flag.
  EXPECT_EQ(phrases(d, "take care of yourself", 0), (Strings{"take care of", "take care*"}));
}

// The line a phrase's object calls for comes first: the words after the phrase, or those between
// a split phrase's verb and particle, also through their base forms; other objects keep the order.
TEST(EnglishPhrases, TheObjectChoosesTheLine) {
  EnDict d;
  d.word("turn down", "v. 拒絕；回絕\nv. 調低；關小");
  d.words({"heat", "offer", "turn"});
  d.form("heats", "heat");
  d.split("turn down");
  d.sense("turn down", "heat", 1);
  d.sense("turn down", "volume", 1);
  auto first_line = [&](const std::string& text, size_t at) {
    auto r = find_phrases(d.db(), text, at);
    EXPECT_TRUE(r && !r->empty()) << text;
    return r && !r->empty() ? r->front().translation.front() : std::string();
  };
  EXPECT_EQ(first_line("Turn down the heat, please.", 0), "v. 調低；關小");
  EXPECT_EQ(first_line("turn down all the heats", 0), "v. 調低；關小");
  EXPECT_EQ(first_line("Turn the volume down.", 0), "v. 調低；關小");
  EXPECT_EQ(first_line("Turn the volume down a bit.", 0), "v. 調低；關小");
  EXPECT_EQ(first_line("She will turn down the offer.", 9), "v. 拒絕；回絕");
  EXPECT_EQ(first_line("Turn down. The heat", 0), "v. 拒絕；回絕");  // the next clause is no object
  // A noun phrase that a verb follows is the subject of a clause of its own.
  d.word("turn out", "v. 結果是\nv. 關掉（燈）");
  d.form("turned", "turn");
  d.sense("turn out", "light", 1);
  EXPECT_EQ(first_line("She turned out the light and slept.", 4), "v. 關掉（燈）");
  EXPECT_EQ(first_line("It turned out the light was broken.", 3), "v. 結果是");
  EXPECT_EQ(first_line("It turned out the light bulb had gone.", 3), "v. 結果是");
  // In the passive the object stands before the phrase as its subject, auxiliaries and verbs
  // between; a form of "be" before an -ing form makes no passive, nor a word after the participle.
  d.word("seem", "v. 似乎");
  d.form("seems", "seem");
  d.form("turning", "turn");
  EXPECT_EQ(first_line("The heat was turned down.", 13), "v. 調低；關小");
  EXPECT_EQ(first_line("The heat seems to have been turned down.", 28), "v. 調低；關小");
  EXPECT_EQ(first_line("The heat was not turned down.", 17), "v. 調低；關小");  // an adverb between
  EXPECT_EQ(first_line("The heat is turning down.", 12), "v. 拒絕；回絕");
  EXPECT_EQ(first_line("The heat has turned down the offer.", 13), "v. 拒絕；回絕");
  // A person is looked up when named between the verb and its particle; after the phrase the object
  // is the noun phrase that follows it, never a pronoun or what comes after a conjunction.
  d.word("look up", "v. 查\nv. 拜訪\nv. 抬頭看");
  d.words({"look", "sky", "word", "saw"});
  d.form("looked", "look");
  d.split("look up");
  d.sense("look up", "him", 1);
  d.sense("look up", "at", 2);
  EXPECT_EQ(first_line("Look him up when you are in town.", 0), "v. 拜訪");
  EXPECT_EQ(first_line("She looked up and saw him.", 4), "v. 查");
  EXPECT_EQ(first_line("They looked up at the sky.", 5), "v. 抬頭看");
  EXPECT_EQ(first_line("Look up him and the word.", 0), "v. 查");
  // The line a phrase means with no object leads where it stands alone, or before what cannot be
  // its object; an object, between its words or after them, keeps the first.
  d.word("pay off", "v. 付清\nv. 有回報");
  d.words({"pay", "loan", "work"});
  d.form("pays", "pay");
  d.form("paid", "pay");
  d.split("pay off");
  d.sense("pay off", "", 1);
  EXPECT_EQ(first_line("It really pays off.", 10), "v. 有回報");
  EXPECT_EQ(first_line("Hard work paid off in the end", 10), "v. 有回報");
  EXPECT_EQ(first_line("It paid off a lot.", 3), "v. 有回報");
  EXPECT_EQ(first_line("She paid off the loan.", 4), "v. 付清");
  EXPECT_EQ(first_line("She paid the loan off.", 4), "v. 付清");
  EXPECT_EQ(first_line("She paid it off.", 4), "v. 付清");
  // The kind of thing the object names calls for a line where the word itself does not ("picked
  // up French": a language); a word the list names itself comes first.
  d.word("pick up", "v. 拿起\nv. 學會\nv. 接");
  d.words({"french", "kids", "pick"});
  d.form("picked", "pick");
  d.form("kids", "kid");
  d.split("pick up");
  d.sense("pick up", "@language", 1);
  d.sense("pick up", "kid", 2);
  d.sense("pick up", "swahili", 0);
  d.kind("french", "@language");
  d.kind("swahili", "@language");
  d.kind("kid", "@language");
  EXPECT_EQ(first_line("He picked up French in Paris.", 3), "v. 學會");
  EXPECT_EQ(first_line("He picked French up quickly.", 3), "v. 學會");
  EXPECT_EQ(first_line("Pick up the kids at six.", 0), "v. 接");   // through its base form, before its kind
  EXPECT_EQ(first_line("Pick up Swahili.", 0), "v. 拿起");          // the word's own line before its kind's
  EXPECT_EQ(first_line("Pick up the box.", 0), "v. 拿起");
  // The line a phrase means alone also where an adverb or an adjective alone follows it.
  d.word("take off", "v. 脫下\nv. 起飛");
  d.word("late", "adj. 晚");
  d.form("took", "take");
  d.sense("take off", "", 1);
  EXPECT_EQ(first_line("The plane took off late.", 10), "v. 起飛");
  EXPECT_EQ(first_line("The plane took off.", 10), "v. 起飛");
  EXPECT_EQ(first_line("He took off his coat.", 3), "v. 脫下");
  // A time after the phrase is no object of it: the line of no object leads.
  d.word("set off", "v. 引爆\nv. 出發");
  d.words({"set", "bomb", "morning", "week"});
  d.sense("set off", "", 1);
  d.sense("set off", "week", 0);
  EXPECT_EQ(first_line("They set off this morning.", 5), "v. 出發");
  EXPECT_EQ(first_line("They set off every week.", 5), "v. 出發");
  EXPECT_EQ(first_line("They set off the bomb.", 5), "v. 引爆");
  EXPECT_EQ(first_line("They set off a week of strikes.", 5), "v. 引爆");  // no time: an object
  // A phrase with no line of its own alone: a time after it may call for one.
  d.word("stay out", "v. 待在外面\nv. 在外過夜");
  d.words({"stay", "night"});
  d.form("stayed", "stay");
  d.sense("stay out", "night", 1);
  EXPECT_EQ(first_line("They stayed out all last night.", 5), "v. 在外過夜");
  d.exec("DROP TABLE kivomar_noun_kinds");
  EXPECT_EQ(first_line("He picked up French in Paris.", 3), "v. 拿起");  // no such table: no kinds
  // Without the table the lines stay as they are.
  d.exec("DROP TABLE kivomar_phrase_senses");
  EXPECT_EQ(first_line("Turn down the heat", 0), "v. 拒絕；回絕");
}

}  // namespace
}  // namespace english_test
