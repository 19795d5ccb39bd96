/** The labels of the onboarding's steps, in order. */
export const ONBOARDING_STEPS = ['Bienvenue', 'Raccourci', 'Cles API', 'Pret'] as const;

export const kShortcutStep = 1;
export const kKeysStep = 2;
export const kLastStep = ONBOARDING_STEPS.length - 1;
