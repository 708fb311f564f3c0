import { describe, expect, it } from 'vitest';
import { scrubKnown, scrubSecrets } from './scrub';

describe('scrubbing secrets from outgoing texts', () => {
  it.each([
    ['{"access_token":"abc.def","name":"x"}', '{"access_token":[redacted],"name":"x"}'],
    ['refresh_token=r1&client_id=c', 'refresh_token=[redacted]&client_id=c'],
    ['Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.x', 'Authorization: [redacted]'],
    ['header Bearer eyJhbGciOiJIUzI1NiJ9 sent', 'header Bearer [redacted] sent'],
    ['clone https://ann:pw@git.example.test/r.git', 'clone https://[redacted]@git.example.test/r.git'],
    ["password: 'hunter22'", 'password: [redacted]'],
    ['opened page Login', 'opened page Login'],
  ])('%s', (input, expected) => {
    expect(scrubSecrets(input)).toBe(expected);
  });

  it('hides known secret values anywhere, short ones left as they are', () => {
    expect(scrubKnown('cell s3cr3t-value in row; id 12', ['s3cr3t-value', '12'])).toBe('cell [redacted] in row; id 12');
  });
});
