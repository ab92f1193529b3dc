import './styl.css';
import { mount } from 'svelte';
import App from './App.svelte';
import PlochaOkno from './PlochaOkno.svelte';
import { komponentZFragmentu } from './pravidla.js';

// The component is chosen once per page load: the session bar for exactly
// "#/plocha", every other screen in App.
const Komponent = komponentZFragmentu(location.hash) === 'PlochaOkno' ? PlochaOkno : App;
mount(Komponent, { target: document.getElementById('app') });
