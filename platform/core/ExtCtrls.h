// The window's non-visual and hidden components: pictures and the ticker.
#pragma once

#include "platform/core/Classes.h"
#include "platform/core/Graphics.h"

#include <cstdint>
#include <vector>

// Shared by the components that a stored description sizes and places.
class TControl : public TComponent {
public:
    using TComponent::TComponent;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    void ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root) override;

protected:
    int IntegerValue(const std::string& Property, const TValue& Value) const;
    bool BooleanValue(const std::string& Property, const TValue& Value) const;
};

// A hidden holder of a picture; this program never paints one.
class TImage : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TImage"; }
    TPicture Picture;
    void ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root) override;
};

// A periodic event on the message loop's thread. The loop asks for the next expiry and
// fires it only when nothing else is waiting; expiries that fall while one is pending
// merge into it, so ticks never queue up.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }

    unsigned Interval = 1000; // milliseconds
    bool Enabled = true;
    TNotifyEvent OnTimer;
    void ReadProperty(const std::string& Property, const TValue& Value, TComponent& Root) override;

    // Periods below this are raised to it, as the window timer underneath always did.
    static constexpr unsigned MinimumPeriod = 10;
    unsigned Period() const { return Interval < MinimumPeriod ? MinimumPeriod : Interval; }
    bool Running() const { return Enabled && Interval > 0 && OnTimer != nullptr; }

    // A resting timer's handler found nothing to do, and will find nothing until
    // something happens: it fires only every RestingPeriod(), as a slow look, until the
    // loop wakes it for an event. The handler decides each time it runs.
    static unsigned RestingPeriod();
    // A second unless set: longer where the loop is woken for more than its own
    // window's events, and the look is only for what none is sent for.
    static void SetRestingPeriod(unsigned Milliseconds);
    bool Resting() const { return FResting; }
    void SetResting(bool Value);

    // Scheduling, in milliseconds of one monotonic clock. A running timer is first due
    // one period after the loop first sees it.
    static TTimer* NextDue(std::uint64_t Now, std::uint64_t* Due);
    // Called as the timer's event is dispatched: the next expiry is one period after
    // the one just taken, or one period from now if that has passed already.
    void Dispatched(std::uint64_t Now);
    // Something happened that may give resting timers work: each is due at Now, but
    // never sooner than one period after it last fired, however fast events come.
    static void WakeAll(std::uint64_t Now);

private:
    unsigned CurrentPeriod() const { return FResting ? RestingPeriod() : Period(); }
    std::uint64_t FDue = 0; // 0: not scheduled yet
    std::uint64_t FLastFired = 0;
    bool FResting = false;
};

// Makes TImage and TTimer known to stored descriptions.
void RegisterExtCtrlsClasses();
