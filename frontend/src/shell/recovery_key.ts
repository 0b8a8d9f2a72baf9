const ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Four groups of four characters from 32 symbols: 80 random bits. 256 is a multiple of 32, so
// the low five bits of a random byte pick a symbol without bias.
export function make_recovery_key(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  const groups: string[] = [];
  for (let g = 0; g < 4; g++) {
    let group = "";
    for (let i = 0; i < 4; i++) group += ALPHABET[bytes[g * 4 + i] & 31];
    groups.push(group);
  }
  return groups.join("-");
}
