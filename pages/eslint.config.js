// The pages' lint: ESLint's recommended rules on the panel's modules (browser code), the build
// and test tools (Node.js, CommonJS) and the unit tests (Node.js modules).
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  { ignores: ['node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['tools/**/*.js', 'test/support/**/*.js', 'test/browser/**/*.js', 'test/e2e/**/*.js', 'eslint.config.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['test/unit/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  {
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
    },
  },
];
