// Page-wide values the counter hands to other screens when it switches module.
declare global {
  interface Window {
    // Set before switching to the stock screen, which then opens its shelf-label dialog.
    openLabelModal?: boolean;
    // Set before switching to the reports screen, which then opens on its sale history.
    openSaleHistory?: boolean;
  }
}

export function request_label_dialog(): void {
  window.openLabelModal = true;
}

// Answers whether a label dialog was asked for, and clears the request.
export function take_label_dialog_request(): boolean {
  const asked = window.openLabelModal === true;
  window.openLabelModal = false;
  return asked;
}

export function request_sale_history(): void {
  window.openSaleHistory = true;
}

// Answers whether the sale history was asked for, and clears the request.
export function take_sale_history_request(): boolean {
  const asked = window.openSaleHistory === true;
  window.openSaleHistory = false;
  return asked;
}

export function set_settings_sub_tab(tab: string): void {
  window.settingsSubTab = tab;
}
