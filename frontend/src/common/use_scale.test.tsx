import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { install_bridge } from "./test_bridge";
import { useScale } from "./use_scale";

describe("the scale hook", () => {
  it("starts at zero and not connected, follows the weight and status events, and stops listening on unmount", async () => {
    const bridge = install_bridge();
    let next = 100;
    bridge.answers.set("plugin:event|listen", () => ++next);
    bridge.answers.set("plugin:event|unlisten", () => null);
    const { result, unmount } = renderHook(() => useScale());
    expect(result.current).toEqual({ weight: { value: 0, unit: "kg", is_stable: false }, isConnected: false });
    await act(async () => undefined);

    act(() => bridge.emit("scale-weight", { value: 1.25, unit: "kg", is_stable: true }));
    expect(result.current).toEqual({ weight: { value: 1.25, unit: "kg", is_stable: true }, isConnected: true });
    act(() => bridge.emit("scale-status", false));
    expect(result.current.isConnected).toBe(false);

    unmount();
    await act(async () => undefined);
    expect(bridge.dropped.map((d) => d.event).sort()).toEqual(["scale-status", "scale-weight"]);
  });
});
