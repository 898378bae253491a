// Shared set-up of the EQ engine tests: the grid and shapes every graph of the panel uses.
#pragma once

#include "pages/eq/engine/EqResponseEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

class EqEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EqResponseEngine_Reset();
        EqGrid_Setup(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
        GraphicEqPrecompute(kEqSampleRate, kEqGridFirst, kEqGridLast, kEqGridPoints);
    }
    void TearDown() override { EqResponseEngine_Reset(); }

    static std::vector<int32_t> Curve(const PeqBand& band)
    {
        std::vector<int32_t> c(kEqGridPoints, 12345);
        ParametricBandCurve(band, c);
        return c;
    }

    static std::vector<int32_t> ToVector(std::span<const int32_t> s) { return {s.begin(), s.end()}; }

    // The display point whose grid index is g, or -1.
    static int PointOf(int g)
    {
        for (int i = 0; i < EqGrid_PointCount(); ++i) {
            if (EqGrid_PointIndex(i) == g) {
                return i;
            }
        }
        return -1;
    }

    static std::array<double, kEqMaxPoints> Final(int ch, int withParametric)
    {
        std::array<double, kEqMaxPoints> out{};
        out.fill(-999.0);
        EqResponse_Combine(ch, out, withParametric);
        return out;
    }
};
