import { StrictMode } from "react";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import AppRoot from "./AppRoot";
import type { CommandArgs } from "./ipc";

function installPage(answer: () => Promise<unknown>) {
  const calls: string[] = [];
  window.__tarnik_ipc = {
    invoke(cmd: string, _args: CommandArgs) {
      calls.push(cmd);
      return answer();
    },
    registerCallback: () => 1,
    unregisterCallback: () => {},
    unregisterListener: () => {},
  };
  return calls;
}

afterEach(cleanup);

describe("AppRoot", () => {
  it("asks for the store status once under strict mode and shows the answer", async () => {
    const calls = installPage(async () => "Database is connected and ready.");
    render(
      <StrictMode>
        <AppRoot />
      </StrictMode>,
    );
    expect((await screen.findByTestId("db-status")).textContent).toBe("Database is connected and ready.");
    expect(calls).toEqual(["get_db_status"]);
  });

  it("shows the native error text when the call fails", async () => {
    installPage(() => Promise.reject("poisoned lock: another task failed inside"));
    render(<AppRoot />);
    expect((await screen.findByTestId("db-error")).textContent).toBe("poisoned lock: another task failed inside");
    expect(screen.getByText("Veritabanı hatası:", { exact: false })).toBeTruthy();
  });
});
