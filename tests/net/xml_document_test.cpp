/*
 * Parses small documents held in strings and checks what selecting nodes and listing children
 * return, and how bad input is reported. A typical test parses, asserts that a document came back,
 * then selects nodes by path and compares their text. Failures show as an empty result, with a
 * message in the string the caller may pass.
 */
#include "platform/net/xml_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardun {
namespace {

std::vector<std::string> texts(const std::vector<xml::Node>& nodes) {
    std::vector<std::string> out;
    for (auto& n : nodes) out.push_back(n.textContent());
    return out;
}

TEST(XmlDocument, EntriesAreAppsUnderAppsAnywhereInDocumentOrder) {
    const char* text = R"(<?xml version="1.0"?>
<!-- the maker's feed -->
<root>
  <apps>
    <app><l>first</l></app>
    <other><app><l>not under apps</l></app></other>
  </apps>
  <section><apps><app><l>second</l></app></apps></section>
  <app><l>not under apps either</l></app>
</root>)";
    std::string error;
    auto doc = xml::Document::parse(text, &error);
    ASSERT_TRUE(doc) << error;
    // The path wants an app whose direct parent is apps, at any depth, so the app inside other and
    // the one directly under root are left out.
    EXPECT_EQ(texts(doc->select("//apps/app")), (std::vector<std::string>{"first", "second"}));
}

TEST(XmlDocument, ChildNodesKeepTextVerbatimAndSkipWhitespaceBetweenElements) {
    const char* text =
        "<apps><app>\n"
        "  <link>https://a.example/x?id=1&amp;hl=en</link>\n"
        "  <pic><![CDATA[http://b/p.png]]></pic>\n"
        "  <!-- a comment is not a node -->\n"
        "  <flag> 1</flag>\n"
        "  <extra>ignored</extra>\n"
        "</app>"
        "<app>loose text<b>bold <i>and</i> more</b>1 </app></apps>";
    auto doc = xml::Document::parse(text);
    ASSERT_TRUE(doc);
    auto apps = doc->select("//apps/app");
    ASSERT_EQ(apps.size(), 2u);
    // Whitespace alone between elements makes no node, but text with other characters keeps its
    // spaces, as " 1" does. The escaped ampersand and the CDATA section arrive as plain text.
    EXPECT_EQ(texts(apps[0].childNodes()),
              (std::vector<std::string>{"https://a.example/x?id=1&hl=en", "http://b/p.png", " 1",
                                        "ignored"}));
    EXPECT_EQ(apps[0].childNodes()[0].name(), "link");
    EXPECT_EQ(texts(apps[1].childNodes()),
              (std::vector<std::string>{"loose text", "bold and more", "1 "}));
}

TEST(XmlDocument, MalformedTextIsRefusedWithWhereAndWhy) {
    const char* cases[] = {
        "",
        "   \n",
        "<apps><app>",
        "<apps></app>",
        "not xml at all",
        "<apps><app>\x01</app></apps>trailing<",
    };
    for (const char* c : cases) {
        std::string error;
        EXPECT_FALSE(xml::Document::parse(c, &error)) << c;
        EXPECT_NE(error.find("line "), std::string::npos) << c;
    }
}

TEST(XmlDocument, EntitiesOfADocumentTypeAreNotExpanded) {
    const char* text = R"(<?xml version="1.0"?>
<!DOCTYPE apps [<!ENTITY x SYSTEM "file:///etc/passwd"><!ENTITY a "aaaaaaaaaa">]>
<apps><app><l>&x;&a;</l></app></apps>)";
    auto doc = xml::Document::parse(text);
    if (!doc) return;  // refusing the document is as good
    auto apps = doc->select("//apps/app");
    ASSERT_EQ(apps.size(), 1u);
    // If the document is accepted, neither the contents of the external file nor the ten letters
    // of the inner entity may appear in the text.
    std::string l = apps[0].textContent();
    EXPECT_EQ(l.find("root:"), std::string::npos);
    EXPECT_EQ(l.find("aaaaaaaaaa"), std::string::npos);
}

TEST(XmlDocument, ABadQueryGivesNothing) {
    auto doc = xml::Document::parse("<apps><app/></apps>");
    ASSERT_TRUE(doc);
    std::string error;
    // The message is what tells a broken path from one that matches nothing, as the list alone is
    // empty here.
    EXPECT_TRUE(doc->select("//apps/[", &error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ardun
