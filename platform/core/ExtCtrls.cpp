/*
 * Turns the named values of a stored description into the fields of controls, images and timers,
 * and works out which timer fires next. Each ReadProperty takes the names it knows and passes the
 * rest to its base class. Timers join one shared, unlocked list when constructed and leave it when
 * destroyed. The loop asks NextDue for the next expiry, calls Dispatched as that timer fires and
 * WakeAll when something happens. A due time of 0 means unscheduled, and the next NextDue fills it
 * in.
 */
#include "platform/core/ExtCtrls.h"

#include <algorithm>

int TControl::IntegerValue(const std::string& Property, const TValue& Value) const
{
    if (Value.Type != TValue::Kind::Integer)
        PropertyError(Property, Format("an integer was expected, not a %s", TValue::KindName(Value.Type)).c_str());
    return static_cast<int>(Value.Integer);
}

bool TControl::BooleanValue(const std::string& Property, const TValue& Value) const
{
    if (Value.Type != TValue::Kind::Boolean)
        PropertyError(Property, Format("True or False was expected, not a %s", TValue::KindName(Value.Type)).c_str());
    return Value.Integer != 0;
}

void TControl::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
{
    if (Property == "Left")
        Left = IntegerValue(Property, Value);
    else if (Property == "Top")
        Top = IntegerValue(Property, Value);
    else if (Property == "Width")
        Width = IntegerValue(Property, Value);
    else if (Property == "Height")
        Height = IntegerValue(Property, Value);
    else if (Property == "Visible")
        Visible = BooleanValue(Property, Value);
    else
        TComponent::ReadProperty(Property, Value, Root);
}

void TImage::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
{
    if (Property != "Picture.Data") {
        TControl::ReadProperty(Property, Value, Root);
        return;
    }
    // The block is dereferenced while the picture is read, so the kind is tested before Data is
    // touched.
    if (Value.Type != TValue::Kind::Binary)
        PropertyError(Property, "binary data was expected");
    Picture.ReadData(Value.Data);
}

namespace {
std::vector<TTimer*>& LiveTimers()
{
    // Built on first use, so a timer constructed during static initialisation still finds the
    // list.
    static std::vector<TTimer*> timers;
    return timers;
}
} // namespace

TTimer::TTimer(TComponent* Owner)
    : TComponent(Owner)
{
    LiveTimers().push_back(this);
}

TTimer::~TTimer()
{
    auto& timers = LiveTimers();
    // Keeps the others in creation order, which settles ties in NextDue.
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root)
{
    if (Property == "Interval") {
        // 0 is accepted and makes Running() false; 1 to 9 are stored as given and raised to 10 by
        // Period().
        if (Value.Type != TValue::Kind::Integer || Value.Integer < 0 || Value.Integer > 0x7FFFFFFF)
            PropertyError(Property, "a non-negative integer was expected");
        Interval = static_cast<unsigned>(Value.Integer);
    } else if (Property == "Enabled") {
        if (Value.Type != TValue::Kind::Boolean)
            PropertyError(Property, "True or False was expected");
        Enabled = Value.Integer != 0;
    } else if (Property == "OnTimer") {
        OnTimer = BindEvent<TNotifyEvent>(Property, Value, Root);
    } else {
        TComponent::ReadProperty(Property, Value, Root);
    }
}

// Schedules and chooses in one pass. A stopped timer loses its due time, so it waits a full period
// once it runs again. Due is written only when a timer is returned.
TTimer* TTimer::NextDue(std::uint64_t Now, std::uint64_t* Due)
{
    TTimer* next = nullptr;
    for (TTimer* timer : LiveTimers()) {
        if (!timer->Running()) {
            timer->FDue = 0;
            continue;
        }
        if (timer->FDue == 0)
            timer->FDue = Now + timer->CurrentPeriod();
        if (next == nullptr || timer->FDue < next->FDue)
            next = timer;
    }
    if (next)
        *Due = next->FDue;
    return next;
}

// Counting from the due time keeps late dispatches from adding up: with a period of 100, a tick
// due at 1000 and taken at 1030 is next due at 1100; taken at 1250, it is next due at 1350.
void TTimer::Dispatched(std::uint64_t Now)
{
    FLastFired = Now;
    FDue += CurrentPeriod();
    if (FDue <= Now)
        FDue = Now + CurrentPeriod();
}

namespace {
unsigned RestingMilliseconds = 1000;
}

unsigned TTimer::RestingPeriod()
{
    return RestingMilliseconds;
}

void TTimer::SetRestingPeriod(unsigned Milliseconds)
{
    RestingMilliseconds = Milliseconds;
}

void TTimer::SetResting(bool Value)
{
    // A handler may report the same state on every run without disturbing the schedule.
    if (Value == FResting)
        return;
    FResting = Value;
    // Scheduled afresh from the next look at the clock, one current period on.
    FDue = 0;
}

void TTimer::WakeAll(std::uint64_t Now)
{
    for (TTimer* timer : LiveTimers())
        if (timer->FResting) {
            timer->FResting = false;
            // With a period of 50 and a last firing at 1000, an event at 1020 makes the timer due
            // at 1050, and one at 1200 makes it due at once.
            timer->FDue = std::max(Now, timer->FLastFired + timer->Period());
        }
}

void RegisterExtCtrlsClasses()
{
    RegisterComponentClass("TImage", [](TComponent* Owner) -> TComponent* { return new TImage(Owner); });
    RegisterComponentClass("TTimer", [](TComponent* Owner) -> TComponent* { return new TTimer(Owner); });
}
