// Svelte compiler settings of the client interface: the defaults.
export default {};
