/*
 * Checks how a form takes stored property values and how a caption is converted to UTF-8. The
 * helpers build TValue objects of a chosen kind, which the tests pass straight to ReadProperty
 * without any stream. Accepted values are then read back from the form's members; refused ones
 * must throw EReadError with the exact message.
 */
#include <gtest/gtest.h>

#include "platform/core/FormProperties.h"

namespace {

// The messages name both the component and its class, as in "Form1.Height: property does not exist
// in TForm1", so Name and ClassName are fixed here.
class TTestForm : public TCustomForm {
public:
    TTestForm()
        : TCustomForm(nullptr)
    {
        Name = "Form1";
    }
    const char* ClassName() const override { return "TForm1"; }
};

TValue Integer(std::int64_t Value)
{
    TValue v;
    v.Type = TValue::Kind::Integer;
    v.Integer = Value;
    return v;
}

TValue Text(TValue::Kind Kind, const std::string& Value)
{
    TValue v;
    v.Type = Kind;
    v.Text = Value;
    return v;
}

TValue Ident(const std::string& Value)
{
    return Text(TValue::Kind::Ident, Value);
}

} // namespace

// The stored settings of the program's window, as its description gives them.
TEST(FormProperties, ReadsEachStoredSetting)
{
    TTestForm form;
    // Only the kind is set; the value stays at TValue's default, which the check of OldCreateOrder
    // expects to be False.
    TValue no;
    no.Type = TValue::Kind::Boolean;
    const std::pair<const char*, TValue> stored[] = {
        {"Left", Integer(192)},
        {"Top", Integer(107)},
        {"ClientWidth", Integer(235)},
        {"ClientHeight", Integer(75)},
        {"Caption", Text(TValue::Kind::String, "\xc2\xf7")},
        {"Color", Ident("clBlack")},
        {"BorderStyle", Ident("bsDialog")},
        {"Position", Ident("poScreenCenter")},
        {"OldCreateOrder", no},
    };
    for (const auto& [property, value] : stored)
        form.ReadProperty(property, value, form);
    EXPECT_EQ(form.Left, 192);
    EXPECT_EQ(form.Top, 107);
    EXPECT_EQ(form.ClientWidth(), 235);
    EXPECT_EQ(form.ClientHeight(), 75);
    EXPECT_EQ(form.Caption, "\xc2\xf7"); // kept as stored; converted only for the title
    EXPECT_EQ(form.Color, clBlack);
    EXPECT_EQ(form.BorderStyle, bsDialog);
    EXPECT_EQ(form.Position, poScreenCenter);
    EXPECT_FALSE(form.OldCreateOrder);
    // Color takes a plain number as well as a named constant.
    form.ReadProperty("Color", Integer(0x123456), form);
    EXPECT_EQ(form.Color, TColor(0x123456));
}

TEST(FormProperties, AValueOfTheWrongKindIsRefusedNamingTheProperty)
{
    // The rows cover a wrong kind, a right kind with an unknown identifier, and a property the
    // form does not store: Height is refused although ClientHeight is read.
    const struct {
        const char* property;
        TValue value;
        const char* message;
    } cases[] = {
        {"Left", Text(TValue::Kind::String, "1"), "Error reading Form1.Left: an integer was expected"},
        {"ClientWidth", Ident("Wide"), "Error reading Form1.ClientWidth: an integer was expected"},
        {"Caption", Integer(1), "Error reading Form1.Caption: a string was expected"},
        {"Color", Ident("clPink"), "Error reading Form1.Color: unknown colour"},
        {"Color", Text(TValue::Kind::String, "clBlack"), "Error reading Form1.Color: an identifier was expected"},
        {"BorderStyle", Ident("bsRound"), "Error reading Form1.BorderStyle: unknown border style"},
        {"Position", Integer(1), "Error reading Form1.Position: an identifier was expected"},
        {"Position", Ident("poDefault"), "Error reading Form1.Position: unknown position"},
        {"OldCreateOrder", Integer(0), "Error reading Form1.OldCreateOrder: True or False was expected"},
        {"Height", Integer(75), "Error reading Form1.Height: property does not exist in TForm1"},
    };
    for (const auto& c : cases) {
        TTestForm form;
        try {
            form.ReadProperty(c.property, c.value, form);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.property << " was taken";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The stored caption is code page 949; the title is UTF-8.
TEST(FormProperties, CaptionConvertsFromCodePage949WithUnconvertibleBytesAsQuestionMarks)
{
    EXPECT_EQ(AnsiToUtf8(" [Varnoke] \xc2\xf7\xc4\xab\xb0\xd4 \xbb\xec\xc0\xda"), " [Varnoke] 차카게 살자");
    EXPECT_EQ(AnsiToUtf8("reveal"), "reveal");
    EXPECT_EQ(AnsiToUtf8(""), "");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(AnsiToUtf8("a\xff"
                         "b"),
              "a?b");
    // The bad byte costs one question mark and decoding resumes at the next byte, so the two-byte
    // character after it survives.
    EXPECT_EQ(AnsiToUtf8("\xc2\xf7\xff\xc4\xab"), "차?카");
}
