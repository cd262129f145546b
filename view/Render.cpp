#include "View.h"

#include "pictures/Scaling.h"

TPictureLevels::TPictureLevels(std::unique_ptr<TBitmap> Full)
{
    FLevels.push_back(std::move(Full));
}

size_t TPictureLevels::MemoryBytes() const
{
    size_t bytes = 0;
    for (const auto& level : FLevels)
        bytes += size_t(level->Stride()) * size_t(level->Height());
    return bytes;
}

TCoverMap TCoverMap::FromPlan(const TCoverPlan& Plan)
{
    TCoverMap map;
    map.ScaleX = double(Plan.Across.Denominator) / Plan.Across.Numerator;
    map.ScaleY = double(Plan.Down.Denominator) / Plan.Down.Numerator;
    map.CropX = Plan.CropX;
    map.CropY = Plan.CropY;
    return map;
}

TViewPixels RenderView(const TView& View, const TViewSource& Source, TBitmap& Target, bool KeepByte3)
{
    (void)View;
    (void)Source;
    (void)Target;
    (void)KeepByte3;
    return TViewPixels::Fitted;
}
