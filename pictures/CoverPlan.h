// The plain types of a reduction and of picture B's cover plan, without the code that
// makes or applies them (pictures/Scaling.h): the view maps through a plan and needs
// nothing else of the pictures.
#pragma once

// A reduction to Numerator / Denominator: a side of S pixels becomes
// ceil(S x Numerator / Denominator). 1 / 1 shows the picture pixel for pixel.
struct TPictureScale {
    int Numerator = 1;
    int Denominator = 1;
    bool Full() const { return Numerator == Denominator; }
    int Side(int Stored) const
    {
        return static_cast<int>((static_cast<long long>(Stored) * Numerator + Denominator - 1) / Denominator);
    }
    bool operator==(const TPictureScale& o) const { return Numerator == o.Numerator && Denominator == o.Denominator; }
};

// Picture B of a pair of two sizes: scaled by one factor, the larger of the two ratios
// of the frame's sides to its own, so that it covers the frame (picture A's size),
// then centred on it and cropped to it. Of the same shape as the frame it simply
// becomes the frame's size.
struct TCoverPlan {
    double Factor = 1;                     // for messages; the sides below are exact
    int SourceWidth = 0, SourceHeight = 0; // the picture as stored, upright
    int ScaledWidth = 0, ScaledHeight = 0; // the whole picture once scaled
    int CropX = 0, CropY = 0;              // where the frame lies in it (left, top)
    int FrameWidth = 0, FrameHeight = 0;
    // Each side's scaling as Scaled / Stored: the side that decides is exact, the other
    // rounded to the nearest pixel.
    TPictureScale Across, Down;
};
